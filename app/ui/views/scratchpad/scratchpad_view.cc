#include "app/ui/views/scratchpad/scratchpad_view.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/files/media_types.h"
#include "app/common/text/unicode_text.h"
#include "app/common/time/date_time.h"
#include "app/models/app_module.h"
#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_files.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/open_files_awaiter.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_action_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_audio_recorder_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"
#include "app/ui/views/scratchpad/scratchpad_stroke_editor.h"
#include "app/ui/views/scratchpad/scratchpad_text_composer.h"

namespace quorvel::ui {
namespace {

const int kScratchpadModule = appModuleIndex(AppModule::scratchpad);

void chipButton(Gtk::Button& button, const char* icon) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_focus_on_click(false);
  button.add(*Gtk::manage(new AppIcon(icon, 20)));
}

// A circular badge with an icon, a heading and a line of text, centred.
Gtk::Box* emptyState(const char* icon, Gtk::Label*& heading, Gtk::Label*& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_margin_start(24);
  box->set_margin_end(24);
  auto* badge = Gtk::make_managed<Gtk::EventBox>();
  badge->set_visible_window(false);
  badge->set_size_request(72, 72);
  badge->set_halign(Gtk::ALIGN_CENTER);
  auto* glyph = Gtk::make_managed<AppIcon>(icon, 34);
  badge->add(*glyph);
  badge->signal_draw().connect(
      [badge](const Cairo::RefPtr<Cairo::Context>& cr) {
        const AppTheme& theme = UiTheme::instance().theme();
        const double r =
            std::min(badge->get_allocated_width(), badge->get_allocated_height()) / 2.0;
        cr->arc(badge->get_allocated_width() / 2.0, badge->get_allocated_height() / 2.0, r, 0,
                2 * M_PI);
        setSourceArgb(cr, color::withAlpha(theme.colorScheme.primary, 0.12));
        cr->fill();
        return false;
      },
      false);
  box->pack_start(*badge, false, false);
  heading = Gtk::make_managed<Gtk::Label>();
  setLabelFont(*heading, 18, 700);
  heading->set_justify(Gtk::JUSTIFY_CENTER);
  heading->set_line_wrap(true);
  box->pack_start(*heading, false, false);
  text = Gtk::make_managed<Gtk::Label>();
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_line_wrap(true);
  text->set_max_width_chars(48);
  text->set_opacity(0.75);
  box->pack_start(*text, false, false);
  return box;
}

}  // namespace

// ---- Paper

ScratchpadPaper::ScratchpadPaper() { set_border_width(kShadow); }

// The soft shadow, then the ruled gradient of a sheet of `w` by `h` less the shadow's border.
void ScratchpadPaper::paintPaper(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
  const AppTheme& theme = UiTheme::instance().theme();
  const TabTheme& tab = TabThemes::resolve(UiTheme::instance().colorStyle(), kScratchpadModule,
                                           theme.brightness);
  // Rounded rectangles widening outwards, each fainter, a little below the sheet.
  for (int spread = kShadow; spread >= 1; --spread) {
    cr->save();
    cr->translate(kShadow - spread, kShadow - spread + kShadowDrop);
    roundedRectPath(cr, w - 2.0 * (kShadow - spread), h - 2.0 * (kShadow - spread), 4 + spread,
                    4 + spread);
    cr->set_source_rgba(0, 0, 0, 0.045 * (kShadow + 1 - spread) / kShadow);
    cr->fill();
    cr->restore();
  }
  cr->save();
  cr->translate(kShadow, kShadow);
  w -= 2.0 * kShadow;
  h -= 2.0 * kShadow;
  roundedRectPath(cr, w, h, 4, 4);
  cr->clip();
  auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
  const color::Argb surface = theme.colorScheme.surface;
  const color::Argb toward = color::alphaBlend(color::withAlpha(tab.accent, 0.06), surface);
  gradient->add_color_stop_rgba(0, color::redOf(surface) / 255.0, color::greenOf(surface) / 255.0,
                                color::blueOf(surface) / 255.0, 1);
  gradient->add_color_stop_rgba(1, color::redOf(toward) / 255.0, color::greenOf(toward) / 255.0,
                                color::blueOf(toward) / 255.0, 1);
  cr->set_source(gradient);
  cr->paint();
  setSourceArgb(cr, color::withAlpha(theme.colorScheme.outline, 0.24));
  cr->set_line_width(1.0);
  for (double y = kFirstLine; y < h; y += kLineGap) {
    cr->move_to(0, y + 0.5);
    cr->line_to(w, y + 0.5);
  }
  cr->stroke();
  setSourceArgb(cr, color::withAlpha(tab.accent, 0.24));
  cr->set_line_width(1.2);
  cr->move_to(kMarginX, 0);
  cr->line_to(kMarginX, h);
  cr->stroke();
  cr->restore();
}

bool ScratchpadPaper::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const AppTheme& theme = UiTheme::instance().theme();
  const TabTheme& tab = TabThemes::resolve(UiTheme::instance().colorStyle(), kScratchpadModule,
                                           theme.brightness);
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  const auto drawnFor = std::make_tuple(width, height, theme.colorScheme.surface,
                                        theme.colorScheme.outline, tab.accent);
  if (!drawn_ || drawnFor_ != drawnFor) {
    drawnFor_ = drawnFor;
    drawn_.clear();
    if (get_window())
      drawn_ = get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, width, height);
    if (drawn_) paintPaper(Cairo::Context::create(drawn_), width, height);
  }
  if (drawn_) {
    cr->set_source(drawn_, 0, 0);
    cr->paint();
  } else {
    paintPaper(cr, width, height);
  }
  return Gtk::EventBox::on_draw(cr);
}

// ---- View

ScratchpadView::ScratchpadView(ScratchpadViewServices services)
    : services_(std::move(services)),
      addButton_([this] { showAddMenu(); }, [this] { showAddMenu(); }, &tabTheme()) {
  get_style_context()->add_class("scratchpad-view");

  // Header.
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  setLabelFont(title_, 18, 700);
  header_.pack_start(title_, true, true);
  chipButton(previous_, "chevron_left");
  previous_.signal_clicked().connect([this] { goTo(false); });
  header_.pack_start(previous_, false, false);
  position_.set_width_chars(5);
  header_.pack_start(position_, false, false);
  chipButton(next_, "chevron_right");
  next_.signal_clicked().connect([this] { goTo(true); });
  header_.pack_start(next_, false, false);
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  chip->pack_start(*Gtk::make_managed<AppIcon>("add", 18), false, false);
  chip->pack_start(addPageLabel_, false, false);
  addPage_.add(*chip);
  addPage_.set_relief(Gtk::RELIEF_NONE);
  addPage_.get_style_context()->add_class("app-button-outlined");
  addPage_.signal_clicked().connect([this] {
    auto task = [](ScratchpadView* self, AliveToken::Watch watch) -> Task<void> {
      co_await self->commitTitle();
      if (watch.alive()) self->services_.scratchpad.createNewPage();
    };
    spawn(task(this, alive_.watch()), "scratchpad add page");
  });
  header_.pack_start(addPage_, false, false);
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  // Below the shell's floating top bar, as on the other pages.
  header_.set_margin_top(static_cast<int>(appTopBarHeight) + 8);
  header_.set_margin_bottom(8);
  column_.pack_start(header_, false, false);

  // The paper under it.
  paper_.set_visible_window(false);
  paper_.set_margin_start(12 - ScratchpadPaper::kShadow);
  paper_.set_margin_end(12 - ScratchpadPaper::kShadow);
  paper_.set_margin_bottom(12 - ScratchpadPaper::kShadow);
  column_.pack_start(paper_, true, true);
  add(column_);

  addButton_.set_halign(Gtk::ALIGN_END);
  addButton_.set_valign(Gtk::ALIGN_END);
  addButton_.set_margin_end(16);
  addButton_.set_margin_bottom(static_cast<int>(moduleAddButtonBottom(*this)));
  add_overlay(addButton_);

  // The busy layer: a dim veil that takes every click, and a spinner.
  busyLayer_.set_visible_window(false);
  busyLayer_.set_above_child(true);
  busyLayer_.add(spinner_);
  spinner_.set_size_request(40, 40);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  warmSpinnerIcon();
  busyLayer_.signal_draw().connect(
      [](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_source_rgba(0, 0, 0, 0.12);
        cr->paint();
        return false;
      },
      false);
  busyLayer_.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  busyLayer_.set_no_show_all(true);
  add_overlay(busyLayer_);

  relabel(*this, services_.catalog, [this](const AppLocalizations& l10n) {
    previous_.set_tooltip_text(l10n.scratchpadPreviousPage());
    setAccessible(previous_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadPreviousPage());
    next_.set_tooltip_text(l10n.scratchpadNextPage());
    setAccessible(next_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadNextPage());
    addPageLabel_.set_text(l10n.scratchpadAddScratchpad());
    setAccessible(addPage_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadAddScratchpad());
    addButton_.set_tooltip_text(l10n.scratchpadAddContent());
    setAccessible(addButton_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadAddContent());
    refreshHeader();
  });
  UiTheme::instance().signalChanged().connect(
      sigc::track_obj([this] { addButton_.setTabTheme(&tabTheme()); }, *this));
  changed_ = services_.scratchpad.addListener(sigc::mem_fun(*this, &ScratchpadView::refresh));
  show_all();
  refresh();
}

ScratchpadView::~ScratchpadView() {
  // The cards may write their last typing; the holder must not call back into a dying view, nor
  // a failed write report itself on it.
  alive_.invalidate();
  changed_.disconnect();
  blocks_ = nullptr;
  content_.reset();
}

const TabTheme& ScratchpadView::tabTheme() const {
  return TabThemes::resolve(UiTheme::instance().colorStyle(), kScratchpadModule,
                            UiTheme::instance().brightness());
}

const TabTheme& ScratchpadView::redTheme() {
  return TabThemes::resolve(ColorStyle::colored, kScratchpadModule,
                            UiTheme::instance().brightness());
}

void ScratchpadView::refresh() {
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  do {
    refreshAgain_ = false;
    ScratchpadPagePtr page = services_.scratchpad.currentPage();
    // The title buffer follows the current page; nothing edits it on this screen.
    const std::optional<std::string> pageId =
        page ? std::optional<std::string>(page->id) : std::nullopt;
    titlePageId_ = pageId;
    titleBuffer_ = page ? page->name : std::string();
    refreshHeader();
    std::string key = !page ? "noPage" : page->activeBlocks().empty() ? "blank" : "blocks";
    setContent(key);
    if (key == "blocks") fillBlocks();
    if (noPageHeading_) {
      const auto project =
          services_.projects
              ? services_.projects->projectById(services_.scratchpad.selectedProjectId())
              : nullptr;
      noPageHeading_->set_text(project ? project->name : services_.catalog.l10n().projectView());
    }
    addButton_.set_sensitive(static_cast<bool>(page));
    addButton_.set_opacity(page ? 1.0 : 0.45);
  } while (refreshAgain_);
  refreshing_ = false;
}

void ScratchpadView::refreshHeader() {
  ScratchpadProvider& scratchpad = services_.scratchpad;
  ScratchpadPagePtr page = scratchpad.currentPage();
  title_.set_text(page ? scratchpad_files::displayTitle(page->name, services_.catalog.l10n())
                       : std::string());
  const size_t count = scratchpad.pages().size();
  position_.set_text(count == 0 ? "0/0"
                                : std::to_string(scratchpad.currentPageIndex() + 1) + "/" +
                                      std::to_string(count));
  previous_.set_sensitive(scratchpad.hasPreviousPage());
  next_.set_sensitive(scratchpad.hasNextPage());
}

void ScratchpadView::goTo(bool next) {
  auto task = [](ScratchpadView* self, AliveToken::Watch watch, bool next) -> Task<void> {
    co_await self->commitTitle();
    if (!watch.alive()) co_return;
    if (next)
      self->services_.scratchpad.goToNextPage();
    else
      self->services_.scratchpad.goToPreviousPage();
  };
  spawn(task(this, alive_.watch(), next), "scratchpad page turn");
}

Task<void> ScratchpadView::commitTitle() {
  if (!services_.scratchpad.currentPage()) co_return;
  co_await services_.scratchpad.renameCurrentPage(titleBuffer_);
}

void ScratchpadView::setContent(const std::string& key) {
  if (key == contentKey_ && content_) return;
  contentKey_ = key;
  if (pull_) paper_.remove();
  blocks_ = nullptr;
  noPageHeading_ = nullptr;
  // Cards that go with their page may still write (the holder's notification waits for this
  // refresh): the column takes them out before they go, then it goes from the wrapper.
  content_.reset();
  pull_.reset();
  content_ = buildContent(key);
  PullToSearchParams params;
  params.primaryIcon = "search";
  params.allowSync = true;
  pull_ =
      std::make_unique<PullToSearchWrapper>(*content_, key == "blocks", params, services_.catalog);
  paper_.add(*pull_);
  pull_->show_all();
}

std::unique_ptr<Gtk::Widget> ScratchpadView::buildContent(const std::string& key) {
  Gtk::Label* heading = nullptr;
  Gtk::Label* text = nullptr;
  if (key == "blocks") {
    auto column = std::make_unique<ScratchpadCardColumn>(
        kBlockGap,
        [this](const ScratchpadBlock& block) {
          return std::unique_ptr<ScratchpadCard>(makeCard(block));
        },
        &ScratchpadView::updateCard);
    Gtk::Box& cards = column->content();
    cards.set_margin_start(ScratchpadPaper::kMarginX + 12);
    cards.set_margin_end(16);
    cards.set_margin_top(16);
    cards.set_margin_bottom(kBottomSpace);
    blocks_ = column.get();
    return column;
  }
  if (key == "blank") {
    auto slate = std::make_unique<Gtk::EventBox>();
    slate->set_visible_window(false);
    slate->add(*emptyState("sticky_note_2", heading, text));
    bindText(*heading, services_.catalog, &AppLocalizations::scratchpadJotAnything);
    bindText(*text, services_.catalog, &AppLocalizations::scratchpadTapToAdd);
    slate->signal_button_release_event().connect([this](GdkEventButton* event) {
      if (event->button == 1) showAddMenu();
      return event->button == 1;
    });
    return slate;
  }
  auto* state = emptyState("workspaces", heading, text);
  bindText(*text, services_.catalog, &AppLocalizations::scratchpadProjectEmpty);
  noPageHeading_ = heading;
  auto* newPageRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  newPageRow->pack_start(*Gtk::make_managed<AppIcon>("note_add", 18), false, false);
  auto* newPageLabel = Gtk::make_managed<Gtk::Label>();
  newPageRow->pack_start(*newPageLabel, false, false);
  newPageRow->show_all();
  auto* newPage = Gtk::make_managed<AppButton>(
      *newPageRow, [this] { services_.scratchpad.createNewPage(); }, AppButtonVariant::outlined);
  newPage->set_halign(Gtk::ALIGN_CENTER);
  relabel(*newPage, services_.catalog, [newPage, newPageLabel](const AppLocalizations& l10n) {
    newPageLabel->set_text(l10n.scratchpadNewPage());
    setAccessible(*newPage, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadNewPage());
  });
  state->pack_start(*newPage, false, false);
  auto holder = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  holder->pack_start(*state, true, true);
  return holder;
}

void ScratchpadView::fillBlocks() {
  ScratchpadPagePtr page = services_.scratchpad.currentPage();
  if (!page || !blocks_) return;
  blocks_->setBlocks(page->activeBlocks());
}

void ScratchpadView::updateCard(ScratchpadCard& card, const ScratchpadBlock& block) {
  if (auto* text = dynamic_cast<ScratchpadTextCard*>(&card)) {
    text->setBlock(block);
  } else if (auto* image = dynamic_cast<ScratchpadImageCard*>(&card)) {
    image->setBlock(block);
  } else if (auto* file = dynamic_cast<ScratchpadFileCard*>(&card)) {
    file->setBlock(block);
  } else if (auto* sketch = dynamic_cast<ScratchpadSketchCard*>(&card)) {
    sketch->setBlock(block);
  }
}

ScratchpadCard* ScratchpadView::makeCard(const ScratchpadBlock& block) {
  ScratchpadProvider& scratchpad = services_.scratchpad;
  ScratchpadCardContext context{services_.catalog, &tabTheme(), {}};
  // From the idle loop: the card goes with its block, and must not go inside its own click.
  context.onDelete = [&scratchpad, id = block.id] {
    Glib::signal_idle().connect_once(
        [&scratchpad, id] { spawn(scratchpad.deleteBlock(id), "scratchpad block delete"); });
  };
  auto open = [this](const ScratchpadBlock& b) {
    spawn(openBlockFile(b), "scratchpad block open");
  };
  switch (block.type) {
    case ScratchpadBlockType::text: {
      const std::string pageId = scratchpad.currentPage()->id;
      return new ScratchpadTextCard(
          std::move(context), block,
          [this, &scratchpad, pageId, id = block.id](const std::string& text) {
            write(scratchpad.updateTextBlockOnPage(pageId, id, text), "scratchpad text save");
          });
    }
    case ScratchpadBlockType::image:
      return new ScratchpadImageCard(
          std::move(context), block,
          [&scratchpad](const ScratchpadBlock& b) { return scratchpad.lookupBlockFile(b); },
          [this, watch = alive_.watch()](ScratchpadBlock b) -> Task<void> {
            if (watch.alive()) co_await openBlockFile(std::move(b));
          });
    case ScratchpadBlockType::handwriting:
    case ScratchpadBlockType::drawing:
      return new ScratchpadSketchCard(std::move(context), block,
                                      [this](const ScratchpadBlock& b) { editSketch(b); });
    case ScratchpadBlockType::audio:
    case ScratchpadBlockType::video:
    case ScratchpadBlockType::file:
      break;
  }
  return new ScratchpadFileCard(std::move(context), block, open);
}

ScratchpadCard* ScratchpadView::cardFor(const std::string& blockId) const {
  return blocks_ ? blocks_->cardFor(blockId) : nullptr;
}

std::vector<std::string> ScratchpadView::shownBlockIds() const {
  return blocks_ ? blocks_->blockIds() : std::vector<std::string>();
}

// ---- Busy

Task<void> ScratchpadView::runBusy(std::function<Task<void>()> action) {
  if (busy_) co_return;
  busy_ = true;
  busyLayer_.show();
  spinner_.show();
  spinner_.start();
  AliveToken::Watch watch = alive_.watch();
  auto finish = [this, watch] {
    if (!watch.alive()) return;
    busy_ = false;
    spinner_.stop();
    busyLayer_.hide();
  };
  try {
    co_await action();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// ---- Adding

void ScratchpadView::showAddMenu() {
  if (!services_.scratchpad.currentPage()) return;
  std::vector<ScratchpadActionItem> items = {
      {"notes", &AppLocalizations::scratchpadEnterText,
       static_cast<int>(ScratchpadAddAction::text)},
      {"draw", &AppLocalizations::scratchpadHandwriteText,
       static_cast<int>(ScratchpadAddAction::handwriting)},
      {"brush", &AppLocalizations::scratchpadDraw, static_cast<int>(ScratchpadAddAction::drawing)},
      {"mic", &AppLocalizations::scratchpadRecordAudio,
       static_cast<int>(ScratchpadAddAction::audio)},
      {"attach_file", &AppLocalizations::scratchpadAddFile,
       static_cast<int>(ScratchpadAddAction::file)},
  };
  showScratchpadActionDialog(*this, services_.catalog, &tabTheme(),
                             &AppLocalizations::scratchpadAddContent, std::move(items),
                             [this, watch = alive_.watch()](std::optional<int> chosen) {
                               if (!watch.alive() || !chosen) return;
                               runAddAction(static_cast<ScratchpadAddAction>(*chosen));
                             });
}

void ScratchpadView::runAddAction(ScratchpadAddAction action) {
  auto guarded = [](ScratchpadView* self, AliveToken::Watch watch,
                    std::function<Task<void>()> run) -> Task<void> {
    try {
      co_await run();
    } catch (const std::exception& error) {
      debugLog(std::string("scratchpad add action failed: ") + error.what());
      if (watch.alive()) self->showMessage(self->services_.catalog.l10n().scratchpadActionFailed());
    }
  };
  switch (action) {
    case ScratchpadAddAction::text:
      addText();
      return;
    case ScratchpadAddAction::file:
      spawn(guarded(this, alive_.watch(), [this] { return runBusy([this] { return addFile(); }); }),
            "scratchpad add file");
      return;
    case ScratchpadAddAction::audio:
      recordAudio([this, guarded](std::string path) {
        spawn(guarded(this, alive_.watch(), [this, path] { return addRecording(path); }),
              "scratchpad add recording");
      });
      return;
    case ScratchpadAddAction::handwriting:
      addSketch(ScratchpadBlockType::handwriting);
      return;
    case ScratchpadAddAction::drawing:
      addSketch(ScratchpadBlockType::drawing);
      return;
  }
}

void ScratchpadView::recordAudio(std::function<void(std::string path)> recorded) {
  ManagedFileService* files = services_.files ? services_.files : &ManagedFileService::instance();
  ScratchpadPagePtr page = services_.scratchpad.currentPage();
  std::string base = page ? page->name : services_.catalog.l10n().scratchpad();
  // The staging path of a recording: the page's safe name and the time, in "scratchpad_assets".
  auto buildPath = [files, base]() -> Task<std::string> {
    return [](ManagedFileService* files, std::string base) -> Task<std::string> {
      const std::string relative =
          scratchpad_files::stagingPath("m4a", base, DateTime::now().microsecondsSinceEpoch());
      std::string folder =
          co_await files->prepareFolder(std::string(ManagedFileService::kScratchpadAssetsFolder));
      co_return folder + "/" + scratchpad_files::fileNameFromPath(relative);
    }(files, base);
  };
  ScratchpadAudioRecorderDialog::show(
      *this, {services_.catalog, &tabTheme(), services_.audioRecorder, std::move(buildPath)},
      [files, recorded = std::move(recorded),
       watch = alive_.watch()](std::optional<std::string> path) {
        if (!path) return;
        // A recording that comes back after the page went is not kept.
        if (!watch.alive()) {
          files->deleteFile(files->toStoredPath(*path));
          return;
        }
        recorded(*path);
      });
}

Task<void> ScratchpadView::addRecording(std::string path) {
  ManagedFileService& files = services_.files ? *services_.files : ManagedFileService::instance();
  const std::string relative = files.toStoredPath(path);
  // A recording that does not become a card (no page, a busy page, a failed store) does not stay.
  bool added = false;
  try {
    co_await runBusy([&]() -> Task<void> {
      if (!files.exists(relative) || !services_.scratchpad.currentPage()) co_return;
      co_await services_.scratchpad.addFileBlock(scratchpad_files::fileNameFromPath(path), path,
                                                 files.sizeOf(relative), "audio/mp4",
                                                 ScratchpadBlockType::audio);
      added = true;
    });
  } catch (...) {
    files.deleteFile(relative);
    throw;
  }
  if (!added) files.deleteFile(relative);
}

void ScratchpadView::addText() {
  // Stored before the composer closes: a text that cannot be stored stays on screen.
  ScratchpadTextComposer::show(
      *this, services_.catalog, &tabTheme(), [](std::optional<std::string>) {},
      [&scratchpad = services_.scratchpad](std::string text) -> Task<void> {
        return scratchpad.addTextBlock(std::move(text));
      });
}

void ScratchpadView::openStrokeEditor(
    ScratchpadBlockType type, std::vector<ScratchpadStroke> strokes, std::string text,
    std::function<Task<void>(ScratchpadStrokeEditorResult)> store) {
  ScratchpadStrokeEditorInput input{scratchpad_files::blockTitle(type, services_.catalog.l10n()),
                                    type == ScratchpadBlockType::handwriting, std::move(strokes),
                                    std::move(text)};
  // Stored before the editor closes: strokes that cannot be stored stay on screen.
  ScratchpadStrokeEditor::show(
      *this, services_.catalog, &tabTheme(), std::move(input),
      [](std::optional<ScratchpadStrokeEditorResult>) {}, std::move(store));
}

void ScratchpadView::addSketch(ScratchpadBlockType type) {
  openStrokeEditor(type, {}, {},
                   [&scratchpad = services_.scratchpad,
                    type](ScratchpadStrokeEditorResult result) -> Task<void> {
                     // Text without strokes makes no block.
                     if (result.strokes.empty()) return []() -> Task<void> { co_return; }();
                     return scratchpad.addStrokeBlock(type, std::move(result.strokes),
                                                      std::move(result.text));
                   });
}

void ScratchpadView::editSketch(const ScratchpadBlock& block) {
  openStrokeEditor(block.type, block.strokes, block.text,
                   [&scratchpad = services_.scratchpad,
                    id = block.id](ScratchpadStrokeEditorResult result) -> Task<void> {
                     return scratchpad.updateStrokeBlock(id, std::move(result.strokes),
                                                         std::move(result.text));
                   });
}

Task<void> ScratchpadView::addFile() {
  if (!services_.fileDialog) co_return;
  AliveToken::Watch watch = alive_.watch();
  OpenFileOptions options;
  options.title = services_.catalog.l10n().scratchpadAddFile();
  OpenFilesAwaiter pick(services_.fileDialog, std::move(options));
  std::vector<std::string> paths = co_await pick;
  if (paths.empty() || !watch.alive()) co_return;
  co_await storeExternalFile(scratchpad_files::fileNameFromPath(paths.front()), paths.front());
}

Task<void> ScratchpadView::storeExternalFile(std::string name, std::string sourcePath) {
  // The view may go while the copy runs: nothing of it is touched after the await.
  ManagedFileService& files = services_.files ? *services_.files : ManagedFileService::instance();
  ScratchpadProvider& scratchpad = services_.scratchpad;
  AliveToken::Watch watch = alive_.watch();
  const std::string extension = scratchpad_files::extensionFromName(name);
  const std::string relative =
      scratchpad_files::stagingPath(extension, scratchpad_files::nameWithoutExtension(name),
                                    DateTime::now().microsecondsSinceEpoch());
  std::string staged = co_await files.stageFile(relative, std::move(sourcePath));
  // A copy that does not become a block must not stay behind.
  bool added = false;
  try {
    if (watch.alive() && scratchpad.currentPage()) {
      co_await scratchpad.addFileBlock(name, staged, files.sizeOf(relative),
                                       mimeTypeForExtension(extension),
                                       scratchpad_files::blockTypeForExtension(extension));
      added = true;
    }
  } catch (...) {
    files.deleteFile(relative);
    throw;
  }
  if (!added) files.deleteFile(relative);
}

// ---- Opening

Task<void> ScratchpadView::openBlockFile(ScratchpadBlock block) {
  ScratchpadProvider& scratchpad = services_.scratchpad;
  ScratchpadPagePtr page = scratchpad.currentPage();
  if (!page) co_return;
  const std::string pageId = page->id;
  AliveToken::Watch watch = alive_.watch();
  const std::string shownName = block.fileName.empty() ? block.id : block.fileName;
  std::optional<LocalFile> file = scratchpad.lookupBlockFile(block);
  if (!file && !block.storagePath.empty()) {
    auto session = services_.session ? services_.session() : std::nullopt;
    if (!session || session->first.empty()) co_return;
    const TabTheme& red = redTheme();
    auto download = awaitDialog<LocalFile>([&](DialogCallback<LocalFile> done) {
      return showFileDownloadDialog(
          *this, shownName, &red, services_.catalog,
          [&scratchpad, block, session, pageId](DownloadCancellationTest isCancelled,
                                                DownloadProgress onProgress) {
            return scratchpad.ensureBlockFileAvailable(
                block, session->first, std::move(isCancelled), std::move(onProgress), pageId,
                session->second);
          },
          std::move(done));
    });
    file = co_await download;
    if (!watch.alive()) co_return;
  }
  if (!watch.alive()) co_return;
  if (file && file->isAvailable()) {
    openLocalFile(*this, *file, services_.catalog, services_.opener);
    co_return;
  }
  showMessage(services_.catalog.l10n().fileNotOnThisDevice());
}

void ScratchpadView::write(Task<void> task, std::string context) {
  auto run = [](ScratchpadView* self, AliveToken::Watch watch, Task<void> task,
                std::string context) -> Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception& error) {
      debugLog(context + " failed: " + error.what());
      if (watch.alive()) self->showMessage(self->services_.catalog.l10n().scratchpadActionFailed());
    }
  };
  spawn(run(this, alive_.watch(), std::move(task), context), context);
}

void ScratchpadView::showMessage(const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = text});
}

}  // namespace quorvel::ui
