/*
 * Builds the cards that show scratchpad blocks: a shared frame with header and delete button, and
 * bodies for text, pictures and other files. The owner passes callbacks in and pushes new block
 * values through setBlock(); the cards report typing, opening and deletion through those
 * callbacks. Text edits are collected behind a timer, and text set by the program is kept apart
 * from typing. Pictures are resolved to a local file and decoded on a worker, where a run number
 * discards results that have been overtaken. Work that outlives a call checks the card's alive
 * watch before touching the card again.
 */
#include "app/ui/views/scratchpad/scratchpad_block_cards.h"

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/providers/scratchpad/scratchpad_files.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/avatar_picture.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/emoji_sheet.h"

namespace quorvel::ui {
namespace {

constexpr double kCardRadius = 8;
// Pictures are decoded to fit this square: sharp on a wide page, small in memory.
constexpr int kPictureSide = 1400;

void iconButton(Gtk::Button& button, const char* icon) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.add(*Gtk::manage(new AppIcon(icon, 18)));
  // A click on a header button leaves the keyboard focus where it was, for example in a text
  // card's field.
  button.set_focus_on_click(false);
}

void nameButton(Gtk::Button& button, const std::string& name) {
  setTooltipAndName(button, ATK_ROLE_PUSH_BUTTON, name);
}

// Asks UiTheme on each call, so a draw handler using it gets the colours of that moment, while the
// header icon takes its accent once at construction.
const TabTheme& shown(const TabTheme* given) {
  return UiTheme::instance().effectiveTabTheme(given);
}

}  // namespace

// ---- Card

ScratchpadCard::ScratchpadCard(ScratchpadCardContext context, const char* icon,
                               ScratchpadBlockType type)
    : context_(std::move(context)), icon_(icon, 18, shown(context_.tabTheme).accent) {
  // Without a window of its own the box paints no background, so the page stays visible around the
  // rounded corners drawn in on_draw().
  set_visible_window(false);
  column_.set_margin_start(12);
  column_.set_margin_end(12);
  column_.set_margin_top(8);
  column_.set_margin_bottom(12);
  ellipsizeEnd(title_);
  setLabelFont(title_, 14, 700);
  header_.pack_start(icon_, false, false);
  header_.pack_start(title_, true, true);
  iconButton(delete_, "delete_outline");
  delete_.signal_clicked().connect([this] {
    // Must come before onDelete: a text card cancels its pending save here, and its destructor
    // would otherwise still write the text of a block that has just been deleted.
    deleting();
    if (context_.onDelete) context_.onDelete();
  });
  header_.pack_end(delete_, false, false);
  column_.pack_start(header_, false, false);
  add(column_);
  // Title and tooltip are set nowhere else. The type is captured because the card does not store
  // it.
  relabel(*this, context_.catalog, [this, type](const AppLocalizations& l10n) {
    title_.set_text(scratchpad_files::blockTitle(type, l10n));
    nameButton(delete_, l10n.scratchpadDelete());
  });
}

// The button is managed by the header row, so the returned reference is valid only as long as the
// card keeps it there; callers hold it as a plain pointer.
Gtk::Button& ScratchpadCard::addHeaderButton(const char* icon, CatalogText tooltip,
                                             std::function<void()> run) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  iconButton(*button, icon);
  button->signal_clicked().connect(std::move(run));
  // The tooltip is a pointer to a member function of the localizations, so the name can be fetched
  // from whichever localization is passed in.
  relabel(*button, context_.catalog,
          [button, tooltip](const AppLocalizations& l10n) { nameButton(*button, (l10n.*tooltip)()); });
  // Beside icon, title and delete button the new one is the fourth child, index 3. Children packed
  // from the end are laid out from the edge inwards, so it lands left of the delete button, and a
  // later one further left.
  header_.pack_end(*button, false, false);
  // pack_end places from the edge: keep the delete button last.
  header_.reorder_child(*button, static_cast<int>(header_.get_children().size()) - 1);
  return *button;
}

bool ScratchpadCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const AppTheme& theme = UiTheme::instance().theme();
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  roundedRectPath(cr, w, h, kCardRadius, kCardRadius);
  setSourceArgb(cr, color::withAlpha(theme.cardColor, theme.isDark() ? 0.88 : 0.94));
  // Keeps the path, so the same outline can be stroked without building it again.
  cr->fill_preserve();
  setSourceArgb(cr, color::withAlpha(theme.colorScheme.outlineVariant, 0.5));
  cr->set_line_width(1);
  cr->stroke();
  cr->restore();
  // The base class draws the children, so it has to run after the panel is painted or the panel
  // would cover them.
  return Gtk::EventBox::on_draw(cr);
}

// ---- Text

ScratchpadTextCard::ScratchpadTextCard(ScratchpadCardContext context, const ScratchpadBlock& block,
                                       TextChanged onChanged)
    : ScratchpadCard(std::move(context), "notes", ScratchpadBlockType::text),
      onChanged_(std::move(onChanged)) {
  // The base class leaves the id empty; each kind of card sets it itself. Here setBlock() also
  // uses it to tell a new value of the same block from another block.
  blockId_ = block.id;
  emoji_ = &addHeaderButton("sentiment_satisfied", &AppLocalizations::scratchpadEmoji, [this] {
    showEmojiPicker(*this, context_.tabTheme, context_.catalog,
                    [this, watch = alive_.watch()](std::optional<std::string> emoji) {
                      // The card may be gone by the time the picker answers, so the watch is
                      // tested before any member is used; no choice and an empty choice change
                      // nothing.
                      if (watch.alive() && emoji && !emoji->empty()) insertEmoji(*emoji);
                    });
  });
  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on instead of typing a tab character.
  field_.set_accepts_tab(false);
  field_.set_size_request(-1, 3 * 22);
  field_.set_left_margin(2);
  field_.set_right_margin(2);
  field_.get_style_context()->add_class("scratchpad-text");
  column_.pack_start(field_, false, false);
  relabel(field_, context_.catalog, [this](const AppLocalizations& l10n) {
    setAccessible(field_, ATK_ROLE_TEXT, l10n.scratchpadTextHint());
    setTextViewHint(field_, l10n.scratchpadTextHint());
  });
  // Filled before the changed signal is connected, so loading a block never starts a save.
  setText(block.text);
  field_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &ScratchpadTextCard::changed));
  // Connected ahead of the default handler and returning false, so the text view still does its
  // own focus handling. It reports the text on every loss of focus, changed or not, and leaves a
  // running timer alone, so onChanged_ has to accept the same text twice.
  field_.signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        if (onChanged_) onChanged_(text());
        return false;
      },
      false);
}

ScratchpadTextCard::~ScratchpadTextCard() {
  // The timer is active only while typed text has not been reported by it. After a deletion it is
  // already cancelled, so nothing is written then.
  if (pending_.isActive()) {
    pending_.cancel();
    if (onChanged_) onChanged_(pendingText_);
  }
}

std::string ScratchpadTextCard::text() const {
  auto buffer = const_cast<Gtk::TextView&>(field_).get_buffer();
  return buffer->get_text(true);
}

void ScratchpadTextCard::setText(const std::string& text) {
  // The buffer emits its changed signal during set_text(), and changed() must not take that for
  // typing. The caret ends up after the last character.
  settingText_ = true;
  auto buffer = field_.get_buffer();
  buffer->set_text(text);
  buffer->place_cursor(buffer->end());
  settingText_ = false;
}

void ScratchpadTextCard::changed() {
  if (settingText_) return;
  pendingText_ = text();
  // Each change replaces the timer: with keys at 0, 200 and 400 ms the save comes once, at 750 ms,
  // with the text as it was after the third key.
  pending_ = startTimer(kSaveDelay, [this] {
    if (onChanged_) onChanged_(pendingText_);
  });
}

void ScratchpadTextCard::setBlock(const ScratchpadBlock& block) {
  if (block.id != blockId_) {
    blockId_ = block.id;
    // The timer still holds the text of the earlier block, which must not be reported once the
    // card shows another one. In this case the text is replaced even while the field has the
    // focus.
    pending_.cancel();
    setText(block.text);
    return;
  }
  // Typing in progress wins over an incoming value. Equal text is skipped too, because setText()
  // would move the caret to the end for nothing.
  if (field_.has_focus() || block.text == text()) return;
  setText(block.text);
}

void insertOverSelectionOrAtEnd(Gtk::TextView& field, const std::string& text) {
  auto buffer = field.get_buffer();
  Gtk::TextIter start, end;
  // Editing invalidates existing iterators, so each step goes on with the one the buffer returns.
  // With "b" selected in "abc", inserting "X" gives "aXc"; without a selection it gives "abcX",
  // wherever the caret was.
  auto at = buffer->get_selection_bounds(start, end) ? buffer->erase(start, end) : buffer->end();
  at = buffer->insert(at, text);
  buffer->place_cursor(at);
}

void ScratchpadTextCard::insertEmoji(const std::string& emoji) {
  // settingText_ stays false here, so the insertion counts as typing and is saved after the usual
  // delay.
  insertOverSelectionOrAtEnd(field_, emoji);
}

// ---- Picture

void ScratchpadPicture::setPixbuf(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  // An empty pixbuf is allowed and clears the area, as on_draw() then paints nothing.
  pixbuf_ = std::move(pixbuf);
  queue_draw();
}

// Makes GTK settle the width first and then ask for the matching height, which keeps the area's
// proportions when the page is resized.
Gtk::SizeRequestMode ScratchpadPicture::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void ScratchpadPicture::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                             int& natural) const {
  // The fraction is cut off: a width of 500 gives 312.5 and thus 312 px.
  minimum = natural = static_cast<int>(width / kRatio);
}

bool ScratchpadPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!pixbuf_) return false;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double scale =
      std::max(w / pixbuf_->get_width(), h / pixbuf_->get_height());  // fill, then crop
  cr->save();
  // The clip rounds the corners and also cuts off what the scaled picture has beyond the area.
  roundedRectPath(cr, w, h, 4, 4);
  cr->clip();
  // Centres the picture. One of 1400 by 700 in an area of 320 by 200 is scaled by 200 / 700,
  // becomes 400 by 200 and is shifted by -40, so 40 px are lost on the left and on the right.
  cr->translate((w - pixbuf_->get_width() * scale) / 2, (h - pixbuf_->get_height() * scale) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
  cr->paint();
  cr->restore();
  return false;
}

// ---- Image

namespace {

// The missing-file placeholder: a cloud and "Tap to download" on a faint surface.
Gtk::Widget* missingFilePlaceholder(const CatalogHolder& catalog) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*Gtk::make_managed<AppIcon>("cloud_download", 32), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>();
  bindText(*label, catalog, &AppLocalizations::fileTapToDownload);
  box->pack_start(*label, false, false);
  auto* tint = Gtk::make_managed<Gtk::EventBox>();
  tint->set_visible_window(false);
  tint->add(*box);
  // Runs before the default handler, so the tint lies under the icon and the label; returning
  // false lets the children be drawn afterwards.
  tint->signal_draw().connect(
      [tint](const Cairo::RefPtr<Cairo::Context>& cr) {
        const AppTheme& theme = UiTheme::instance().theme();
        roundedRectPath(cr, tint->get_allocated_width(), tint->get_allocated_height(), 4, 4);
        setSourceArgb(cr, color::withAlpha(theme.colorScheme.surface, 0.5));
        cr->fill();
        return false;
      },
      false);
  return tint;
}

}  // namespace

ScratchpadImageCard::ScratchpadImageCard(ScratchpadCardContext context,
                                         const ScratchpadBlock& block, Resolve resolveFile,
                                         Open open)
    : ScratchpadCard(std::move(context), "camera_alt", ScratchpadBlockType::image),
      block_(block),
      resolve_(std::move(resolveFile)),
      onOpen_(std::move(open)) {
  blockId_ = block.id;
  open_ = &addHeaderButton("open_in_new", &AppLocalizations::documentsOpen, [this] { openFile(); });
  stack_.add(*missingFilePlaceholder(context_.catalog), "missing");
  stack_.add(picture_, "picture");
  stack_.set_visible_child("missing");
  // Both pages request the same size, so switching between placeholder and picture does not change
  // the card's height.
  stack_.set_homogeneous(true);
  column_.pack_start(stack_, false, false);
  name_.set_xalign(0);
  name_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  setLabelFont(name_, 13, 600);
  name_.set_text(block.fileName);
  column_.pack_start(name_, false, false);
  // Comes last, because it may switch the page of the stack and set the picture, which have to be
  // in place by then.
  resolve();
}

void ScratchpadImageCard::setBlock(const ScratchpadBlock& block) {
  // Compared before block_ is overwritten. An update that leaves all three fields alone does not
  // decode the picture again.
  const bool fileChanged = block.fileName != block_.fileName || block.filePath != block_.filePath ||
                           block.storagePath != block_.storagePath;
  block_ = block;
  name_.set_text(block.fileName);
  if (fileChanged) resolve();
}

void ScratchpadImageCard::resolve() {
  file_ = resolve_ ? resolve_(block_) : std::nullopt;
  if (!file_ || file_->path.empty()) {
    // Raising the number makes a decode still under way drop its result. That run then returns
    // without clearing decoding_, so the flag is cleared here.
    ++decodeRun_;
    decoding_ = false;
    pixbuf_.reset();
    picture_.setPixbuf({});
    stack_.set_visible_child("missing");
    return;
  }
  decode(file_->path);
}

void ScratchpadImageCard::decode(std::string path) {
  decoding_ = true;
  // Only the latest run may deliver: if run 1 is still decoding when run 2 starts, run 1 finds 2
  // in decodeRun_ and stops.
  const int run = ++decodeRun_;
  // The coroutine gets everything as parameters, which are kept in its frame; captures would live
  // in the lambda object, which is gone once decode() returns.
  auto task = [](std::string path, ScratchpadImageCard* self, AliveToken::Watch watch,
                 int run) -> Task<void> {
    // Named: a temporary job in the await is destroyed twice by this compiler.
    auto job = [path] { return loadAvatarPicture(path, kPictureSide); };
    OwnedPixbuf decoded = co_await runOnWorker(std::move(job));
    // The watch is tested first, since reading decodeRun_ already needs a living card.
    if (!watch.alive() || run != self->decodeRun_) co_return;
    self->decoding_ = false;
    if (!decoded) {
      self->stack_.set_visible_child("missing");
      co_return;
    }
    // release() gives up the reference and wrap() takes it over, so the pixbuf is neither leaked
    // nor freed twice.
    self->pixbuf_ = Glib::wrap(decoded.release());
    self->picture_.setPixbuf(self->pixbuf_);
    self->stack_.set_visible_child("picture");
  };
  spawn(task(std::move(path), this, alive_.watch(), run), "scratchpad picture decode");
}

void ScratchpadImageCard::openFile() {
  if (!onOpen_) return;
  // Block and callback are copied into the task, so they stay valid even if the card is destroyed
  // during the wait.
  auto task = [](ScratchpadImageCard* self, AliveToken::Watch watch, Open open,
                 ScratchpadBlock block) -> Task<void> {
    // Read before the wait, to tell afterwards whether there was a file to begin with; only a card
    // without one looks again.
    const bool hadFile = self->file_.has_value();
    co_await open(std::move(block));
    // A download may have brought the picture.
    if (watch.alive() && !hadFile) self->resolve();
  };
  spawn(task(this, alive_.watch(), onOpen_, block_), "scratchpad picture open");
}

// ---- File

namespace {

const char* fileIcon(ScratchpadBlockType type) {
  switch (type) {
    case ScratchpadBlockType::audio:
      return "mic";
    case ScratchpadBlockType::video:
      return "videocam";
    default:
      return "attach_file";
  }
}

}  // namespace

// Icon and title are chosen from the type the block has now; setBlock() does not change them
// later.
ScratchpadFileCard::ScratchpadFileCard(ScratchpadCardContext context, const ScratchpadBlock& block,
                                       std::function<void(const ScratchpadBlock&)> open)
    : ScratchpadCard(std::move(context), fileIcon(block.type), block.type), block_(block) {
  blockId_ = block.id;
  addHeaderButton("open_in_new", &AppLocalizations::documentsOpen,
                  [this, open = std::move(open)] { open(block_); });
  // The tile takes the header's icon: 54 px, the accent at 14 %.
  header_.remove(icon_);
  icon_.setIconSize(26);
  auto* tile = Gtk::make_managed<Gtk::EventBox>();
  tile->set_visible_window(false);
  tile->set_size_request(54, 54);
  icon_.set_halign(Gtk::ALIGN_CENTER);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  tile->add(icon_);
  // As with the placeholder, the tint is painted first and false lets the icon be drawn over it.
  tile->signal_draw().connect(
      [this, tile](const Cairo::RefPtr<Cairo::Context>& cr) {
        roundedRectPath(cr, tile->get_allocated_width(), tile->get_allocated_height(), 8, 8);
        setSourceArgb(cr, color::withAlpha(shown(context_.tabTheme).accent, 0.14));
        cr->fill();
        return false;
      },
      false);
  header_.pack_start(*tile, false, false);
  header_.reorder_child(*tile, 0);
  // A GTK widget can have only one parent, so the title leaves the header before it joins the
  // column of texts. Being a member of the card, it survives the removal.
  header_.remove(title_);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(title_, false, false);
  ellipsizeEnd(name_);
  name_.set_single_line_mode(true);
  texts->pack_start(name_, false, false);
  ellipsizeEnd(subtitle_);
  subtitle_.set_opacity(0.7);
  setLabelFont(subtitle_, 12, 400);
  // setBlock() hides an empty subtitle, and a show_all() on a parent must not bring it back.
  subtitle_.set_no_show_all(true);
  texts->pack_start(subtitle_, false, false);
  header_.pack_start(*texts, true, true);
  // The delete and open buttons were in the row already; the tile at 0 and the texts at 1 put the
  // new parts in front of them.
  header_.reorder_child(*texts, 1);
  header_.set_spacing(12);
  setBlock(block);
}

void ScratchpadFileCard::setBlock(const ScratchpadBlock& block) {
  // Kept whole, because the open button hands it on as it is.
  block_ = block;
  name_.set_text(block.fileName);
  const std::string subtitle = scratchpad_files::fileSubtitle(block);
  subtitle_.set_text(subtitle);
  subtitle_.set_visible(!subtitle.empty());
}

}  // namespace quorvel::ui
