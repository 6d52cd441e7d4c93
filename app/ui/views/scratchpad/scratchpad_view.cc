/*
 * Shows the current scratchpad page: a header for turning and adding pages, the paper with its
 * cards or an empty state, an add button and a veil for busy times. The provider holds the data,
 * and its listener calls refresh(), which picks the kind of content, rebuilds the paper when that
 * kind changes and otherwise updates the cards in place. Cards and buttons send changes to the
 * provider as spawned tasks, whose effect comes back through the same listener. After an await,
 * tasks test an alive watch before they touch the view again.
 */
#include "app/ui/views/scratchpad/scratchpad_view.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/models/app_module.h"
#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_files.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"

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
  // The box and its children are managed, so the container they are added to owns them. Both
  // labels are handed back through the reference parameters for the caller to fill and translate.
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
  // Connected ahead of the default handler, so the disc is painted first. Returning false lets the
  // drawing continue with the icon on top.
  badge->signal_draw().connect(
      [badge](const Cairo::RefPtr<Cairo::Context>& cr) {
        const AppTheme& theme = UiTheme::instance().theme();
        // Half the shorter side keeps the disc round if the badge is given more than 72 px one
        // way: 72 by 90 still gives a radius of 36.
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
  wrapCentred(*heading);
  box->pack_start(*heading, false, false);
  text = Gtk::make_managed<Gtk::Label>();
  wrapCentred(*text);
  text->set_max_width_chars(48);
  text->set_opacity(0.75);
  box->pack_start(*text, false, false);
  return box;
}

}  // namespace

// ---- View

ScratchpadView::ScratchpadView(ScratchpadViewServices services)
    : services_(std::move(services)),
      addButton_([this] { showAddMenu(); }, [this] { showAddMenu(); }, &tabTheme()) {
  get_style_context()->add_class("scratchpad-view");

  // Header.
  ellipsizeEnd(title_);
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
      // The rename acts on whichever page is current, so it must finish before the new page
      // becomes that one. The view may be destroyed during the wait, hence the test that follows.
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
  // Places the layer's event window over the spinner, so clicks reach the layer itself. The press
  // handler below then ends them by returning true.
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
  // Keeps show_all() from revealing the veil when the view is built. As show_all() also skips what
  // is inside, runBusy() has to show the spinner itself.
  busyLayer_.set_no_show_all(true);
  add_overlay(busyLayer_);

  relabel(*this, services_.catalog, [this](const AppLocalizations& l10n) {
    setTooltipAndName(previous_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadPreviousPage());
    setTooltipAndName(next_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadNextPage());
    addPageLabel_.set_text(l10n.scratchpadAddScratchpad());
    setAccessible(addPage_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadAddScratchpad());
    setTooltipAndName(addButton_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadAddContent());
    // The shown title depends on the language too, so a change of catalogue redraws the header.
    refreshHeader();
  });
  // track_obj ties the connection to the view, so it is dropped when the view is destroyed.
  UiTheme::instance().signalChanged().connect(
      sigc::track_obj([this] { addButton_.setTabTheme(&tabTheme()); }, *this));
  changed_ = services_.scratchpad.addListener(sigc::mem_fun(*this, &ScratchpadView::refresh));
  show_all();
  // The listener reports later changes; this call shows the state the provider already has.
  refresh();
}

ScratchpadView::~ScratchpadView() {
  // The cards may write their last typing; the holder must not call back into a dying view, nor
  // a failed write report itself on it.
  alive_.invalidate();
  changed_.disconnect();
  blocks_ = nullptr;
  // The cards are destroyed here, while services_ and the other members still exist for their last
  // writes. blocks_ points into this content and is cleared before it.
  content_.reset();
}

// Looked up anew on each call, so it follows the current style and brightness. A pointer taken
// from it does not, which is why the add button is given a new one on a theme change.
const TabTheme& ScratchpadView::tabTheme() const {
  return TabThemes::resolve(UiTheme::instance().colorStyle(), kScratchpadModule,
                            UiTheme::instance().brightness());
}

const TabTheme& ScratchpadView::redTheme() {
  // Same module and brightness as tabTheme(), but held to the coloured style whatever style is
  // set.
  return TabThemes::resolve(ColorStyle::colored, kScratchpadModule,
                            UiTheme::instance().brightness());
}

void ScratchpadView::refresh() {
  // Replacing the content can make a departing card write, and the provider's notification then
  // arrives in the middle of this function. Such a call only leaves a mark, and the loop below
  // runs once more with the newer state instead of rebuilding widgets that are being torn down.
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
    // No page gives "noPage", a page without active blocks "blank", and any other page "blocks".
    std::string key = !page ? "noPage" : page->activeBlocks().empty() ? "blank" : "blocks";
    setContent(key);
    if (key == "blocks") fillBlocks();
    // Set only while the empty project state is shown. The heading is the project's name, or a
    // general label when there is no project to be found.
    if (noPageHeading_) {
      const auto project =
          services_.projects
              ? services_.projects->projectById(services_.scratchpad.selectedProjectId())
              : nullptr;
      noPageHeading_->set_text(project ? project->name : services_.catalog.l10n().projectView());
    }
    // Without a page there is nothing to add content to, so the button is dimmed and off.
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
  // The index counts from zero: index 1 of 3 pages reads "2/3". No pages read "0/0", not "1/0".
  position_.set_text(count == 0 ? "0/0"
                                : std::to_string(scratchpad.currentPageIndex() + 1) + "/" +
                                      std::to_string(count));
  previous_.set_sensitive(scratchpad.hasPreviousPage());
  next_.set_sensitive(scratchpad.hasNextPage());
}

// Stores the title first and turns the page after that, since the rename applies to the page that
// is current when it runs. The task gets the view and its watch as parameters, which live in the
// coroutine's frame.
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
  // Writes back titleBuffer_, which refresh() fills from the current page's name.
  co_await services_.scratchpad.renameCurrentPage(titleBuffer_);
}

// Swaps the paper's content for the kind named by key. It needs care with ownership: content_ and
// pull_ own the widgets, while blocks_ and noPageHeading_ merely point into them.
void ScratchpadView::setContent(const std::string& key) {
  // The same kind of content is kept, so turning from one page with blocks to another reuses the
  // column, and fillBlocks() brings in the new cards.
  if (key == contentKey_ && content_) return;
  contentKey_ = key;
  // The wrapper is taken off the paper and the plain pointers are cleared before anything is
  // destroyed, so a call that arrives meanwhile finds null and not a dead widget.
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
  // The wrapper refers to content_, so the two are always replaced together.
  pull_ =
      std::make_unique<PullToSearchWrapper>(*content_, key == "blocks", params, services_.catalog);
  paper_.add(*pull_);
  pull_->show_all();
}

// Returns the new content to its owner and, on the way, sets blocks_ for cards or noPageHeading_
// for the empty project. setContent() has cleared both beforehand. An unknown key ends in the
// empty project state.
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
    // The whole empty area works as an add button, for the primary mouse button only; other
    // buttons are passed on.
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
  // The column gets the complete list each time, and uses makeCard() and updateCard() as its means
  // to build and update cards.
  blocks_->setBlocks(page->activeBlocks());
}

// Goes by the card's real class, not by the block's type. These are the four classes makeCard()
// builds, so a new kind of card needs a branch here or its content will not follow the block.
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

// Returns a card that the caller must own; the column's factory wraps it in a unique_ptr at once.
// A text block also needs a current page, which fillBlocks() has checked.
ScratchpadCard* ScratchpadView::makeCard(const ScratchpadBlock& block) {
  ScratchpadProvider& scratchpad = services_.scratchpad;
  ScratchpadCardContext context{services_.catalog, &tabTheme(), {}};
  // From the idle loop: the card goes with its block, and must not go inside its own click.
  context.onDelete = [&scratchpad, id = block.id] {
    // The callback holds the provider and a copy of the id, not the view or the card, so it still
    // works when those are gone by the time it runs. The provider has to outlive it.
    Glib::signal_idle().connect_once(
        [&scratchpad, id] { spawn(scratchpad.deleteBlock(id), "scratchpad block delete"); });
  };
  auto open = [this](const ScratchpadBlock& b) {
    spawn(openBlockFile(b), "scratchpad block open");
  };
  switch (block.type) {
    case ScratchpadBlockType::text: {
      // The page id is fixed when the card is made. A card that writes its last typing after a
      // page turn thus still updates its own page and not the one now shown.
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
  // Audio, video and plain files share this card, and a type value outside the switch would end up
  // here as well.
  return new ScratchpadFileCard(std::move(context), block, open);
}

ScratchpadCard* ScratchpadView::cardFor(const std::string& blockId) const {
  // Without a column, as in both empty states, there is no card to find.
  return blocks_ ? blocks_->cardFor(blockId) : nullptr;
}

std::vector<std::string> ScratchpadView::shownBlockIds() const {
  return blocks_ ? blocks_->blockIds() : std::vector<std::string>();
}

// ---- Busy

Task<void> ScratchpadView::runBusy(std::function<Task<void>()> action) {
  // A second action started while one is running is dropped, not queued, and its caller sees a
  // normal return.
  if (busy_) co_return;
  busy_ = true;
  busyLayer_.show();
  spinner_.show();
  spinner_.start();
  AliveToken::Watch watch = alive_.watch();
  // Both ways out go through this. The view may be destroyed during the action, so the watch is
  // tested before any member is touched.
  auto finish = [this, watch] {
    if (!watch.alive()) return;
    busy_ = false;
    spinner_.stop();
    busyLayer_.hide();
  };
  try {
    co_await action();
  } catch (...) {
    // The veil must go on failure too, or it would block the view for good. The exception then
    // travels on to the caller.
    finish();
    throw;
  }
  finish();
}

// ---- Opening

Task<void> ScratchpadView::openBlockFile(ScratchpadBlock block) {
  ScratchpadProvider& scratchpad = services_.scratchpad;
  ScratchpadPagePtr page = scratchpad.currentPage();
  if (!page) co_return;
  // Kept from before the first wait, because the user may turn the page while the file is
  // downloading.
  const std::string pageId = page->id;
  AliveToken::Watch watch = alive_.watch();
  const std::string shownName = block.fileName.empty() ? block.id : block.fileName;
  std::optional<LocalFile> file = scratchpad.lookupBlockFile(block);
  // A download is tried only when the file is not here and the block has a storage path. With
  // neither, the code falls through to the message at the end.
  if (!file && !block.storagePath.empty()) {
    auto session = services_.session ? services_.session() : std::nullopt;
    // Without a signed-in session the tap ends here, with no dialog and no message.
    if (!session || session->first.empty()) co_return;
    const TabTheme& red = redTheme();
    auto download = awaitDialog<LocalFile>([&](DialogCallback<LocalFile> done) {
      // The dialog runs on after this lambda has returned, so the download callback keeps its own
      // copies of the block, session and page id. The provider is held by reference.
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
  // Reached with a local file, a downloaded one or none. A file that is known but not available
  // gets the same message as a missing one.
  if (file && file->isAvailable()) {
    openLocalFile(*this, *file, services_.catalog, services_.opener);
    co_return;
  }
  showMessage(services_.catalog.l10n().fileNotOnThisDevice());
}

// Runs a card's write in the background and turns its failure into a log line and a short message,
// so a card need not handle errors.
void ScratchpadView::write(Task<void> task, std::string context) {
  auto run = [](ScratchpadView* self, AliveToken::Watch watch, Task<void> task,
                std::string context) -> Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception& error) {
      debugLog(context + " failed: " + error.what());
      // The failure is logged even if the view has gone, as happens with a card's last write, but
      // the message needs a living view.
      if (watch.alive()) self->showMessage(self->services_.catalog.l10n().scratchpadActionFailed());
    }
  };
  // The name serves both the log line and spawn(), so it is copied into each and not moved.
  spawn(run(this, alive_.watch(), std::move(task), context), context);
}

void ScratchpadView::showMessage(const std::string& text) {
  // The overlay is looked up from the view's place in the widget tree; if there is none, the
  // message is dropped.
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = text});
}

}  // namespace quorvel::ui
