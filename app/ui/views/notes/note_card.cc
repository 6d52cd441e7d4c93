/*
 * Builds the row and the card that show a note, and estimates their heights from text lengths
 * without measuring. `bind` hands either widget a note, and the handlers read `note_` when they
 * run, so a reused widget acts on the note it shows now. The row has a fixed arrangement, while
 * the card passes through `applyMode`, which picks padding, title size, preview lines and tags
 * from the height offered. The height estimates and the widgets share the same constants and
 * margins, so a change to one side needs the other changed too.
 */
#include "app/ui/views/notes/note_card.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/common/text/utf16.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr double kPreviewLineHeight = 12 * 1.35;
constexpr double kRowTitleHeight = 20;
constexpr double kRowTagsHeight = 6 + 20;
constexpr double kCardTagsHeight = 8 + 24;

// Lines a text of this length takes at an average glyph width; no measuring, so that 10,000
// notes are laid out in a blink.
int estimatedLines(const std::string& text, double width, double glyphWidth) {
  if (text.empty()) return 0;
  // The width counts as at least 20 and a line holds at least one character, so a tiny or negative
  // width never leads to a division by zero. With width 284 and glyph width 6.2 a line holds 45
  // characters, and a text of 100 takes 3 lines.
  const double perLine = std::max(1.0, std::floor(std::max(20.0, width) / glyphWidth));
  return static_cast<int>(std::ceil(static_cast<double>(utf16Length(text)) / perLine));
}

color::Argb hintColor() { return UiTheme::instance().theme().colorScheme.onSurfaceVariant; }

}  // namespace

// ---- NoteRow

NoteRow::NoteRow(NoteActions& actions, Dropped dropped)
    : NoteBox(6),
      actions_(actions),
      title_([this] { actions_.explainTooLarge(); }),
      more_("more_vert", hintColor(), actions.context().catalog,
            &AppLocalizations::taskMoreActions),
      handle_(actions.context().catalog, hintColor()) {
  get_style_context()->add_class("note-row");
  insetModuleRow(*this);
  texts_.set_margin_start(12);
  texts_.set_margin_top(8);
  texts_.set_margin_bottom(8);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);
  wrapLeft(preview_);
  preview_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  preview_.set_ellipsize(Pango::ELLIPSIZE_END);
  preview_.set_lines(2);
  styleLabel(preview_, 12, hintColor());
  texts_.pack_start(preview_, false, false);
  tags_.set_margin_top(6);
  texts_.pack_start(tags_, false, false);
  line_.pack_start(texts_, true, true);
  line_.pack_start(more_, false, false);
  handle_.set_margin_start(4);
  handle_.set_margin_end(4);
  line_.pack_start(handle_, false, false);
  add(line_);

  // The lambda reads `note_` at each gesture; a captured note would go stale once the row is bound
  // to another one.
  wireNote(
      actions_, [this] { return note_; }, handle_, std::move(dropped));
  more_.signal_clicked().connect([this] {
    if (note_) actions_.showMenu(more_, note_);
  });
  // A change of language binds the note again.
  relabel(*this, actions_.context().catalog, [this](const AppLocalizations&) {
    // `bind` returns early for the note it already holds, so `note_` is emptied first to force a
    // full pass. A row without a note stays empty.
    if (NotePtr note = std::exchange(note_, nullptr)) bind(note);
  });
  show_all();
  // From here on a `show_all` from a parent leaves these two alone, and `bind` decides whether
  // they are visible.
  tags_.set_no_show_all(true);
  preview_.set_no_show_all(true);
}

double NoteRow::heightFor(const Note& note, bool hasTags, double width) {
  // At width 400 a line holds floor(304 / 6.2) = 49 characters, so a preview of 60 takes 2 lines.
  // The row is then 4 + 16 + 20 + 32.4 = 72.4 high, or 98.4 with tags.
  const int lines = std::min(2, estimatedLines(note.previewText(), width - 96, 6.2));
  return 4 + 16 + kRowTitleHeight + lines * kPreviewLineHeight + (hasTags ? kRowTagsHeight : 0);
}

void NoteRow::bind(const NotePtr& note) {
  // Notes are compared by pointer, so a changed note is drawn only when it comes as a new object.
  // Null releases the note and leaves the old texts in the widgets.
  if (note && note == note_) return;
  note_ = note;
  if (!note) return;
  NotesProvider& notes = actions_.context().notes;
  const AppLocalizations& l10n = actions_.context().catalog.l10n();
  setColorKey(note->backgroundColorKey);
  title_.set(note->title, 1, 14, notes.isNoteTooLargeToSync(note->id), l10n.noteTooLargeToSync());
  preview_.set_text(note->previewText());
  preview_.set_visible(!note->previewText().empty());
  auto tags = shownTags(*note, notes.tags());
  tags_.set(tags, 3);
  tags_.set_visible(!tags.empty());
  setAccessible(*this, ATK_ROLE_LIST_ITEM, note->title);
}

// ---- NoteCard

NoteCard::NoteCard(NoteActions& actions, Dropped dropped)
    : FittedCard(8),
      actions_(actions),
      frame_(actions.context().catalog, 0xFF9E9E9E),
      title_([this] { actions_.explainTooLarge(); }) {
  get_style_context()->add_class("note-card");
  Gtk::Box& content = frame_.content();
  content.pack_start(title_, false, false);
  wrapCardText(preview_);
  content.pack_start(preview_, false, false);
  tags_.set_margin_top(8);
  tags_.set_size_request(-1, 24);
  content.pack_start(tags_, false, false);
  add(frame_);

  wireNote(
      actions_, [this] { return note_; }, frame_.handle(), std::move(dropped));
  relabel(*this, actions_.context().catalog, [this](const AppLocalizations&) {
    if (NotePtr note = std::exchange(note_, nullptr)) bind(note);
  });
  show_all();
  preview_.set_no_show_all(true);
  tags_.set_no_show_all(true);
  applyMode();
}

double NoteCard::naturalHeight(const Note& note, bool hasTags, double width) {
  const double inner = width - 24;
  // An empty title or preview still counts as one line. At width 300, a title of 40 characters
  // takes 2 lines and a preview of 200 takes 5, which gives 24 + 44 + 10 + 81 + 22 = 181, or 213
  // with tags.
  const int titleLines = std::clamp(estimatedLines(note.title, inner - 28, 8.5), 1, 2);
  const int previewLines =
      std::clamp(estimatedLines(note.previewText(), inner, 6.2), 1, kUnboundedPreviewLines);
  return 24 + titleLines * 22 + 10 + std::ceil(previewLines * kPreviewLineHeight) +
         (hasTags ? kCardTagsHeight : 0) + 22;
}

void NoteCard::bind(const NotePtr& note) {
  if (note && note == note_) return;
  note_ = note;
  if (!note) return;
  setColorKey(note->backgroundColorKey);
  const std::string& text = note->previewText();
  if (text.empty()) {
    // An empty note keeps its preview line and shows the hint there, in the muted colour set
    // below.
    preview_.set_text(actions_.context().catalog.l10n().noteBodyHint());
  } else {
    preview_.set_text(text);
  }
  styleLabel(preview_, 12, text.empty() ? std::optional(hintColor()) : std::nullopt);
  tags_.set(shownTags(*note, actions_.context().notes.tags()), 4);
  setAccessible(*this, ATK_ROLE_LIST_ITEM, note->title);
  // Comes after the tags are set, because `applyMode` counts the chips, and it also sets the
  // title, which `bind` leaves to it.
  applyMode();
}

void NoteCard::applyMode() {
  // Without an offered height the card is unbounded and never compact.
  compact_ = offered_ && *offered_ < kCompactBelow;
  const int pad = compact_ ? 8 : 12;
  const double bottom = compact_ ? 16 : 22;
  const double gap = compact_ ? 4 : 10;
  frame_.setPadding(pad);
  frame_.content().set_margin_bottom(static_cast<int>(bottom));
  const bool hasTags = tags_.count() > 0;
  const bool tags = hasTags && (!offered_ || *offered_ >= kTagsFrom);
  tags_.set_visible(tags);
  // The constructor calls this before any note is bound; the title is then left for `bind`.
  if (note_) {
    const AppLocalizations& l10n = actions_.context().catalog.l10n();
    title_.set(note_->title, compact_ ? 1 : 2, compact_ ? 14 : 16,
               actions_.context().notes.isNoteTooLargeToSync(note_->id), l10n.noteTooLargeToSync());
  }
  const bool preview = !offered_ || *offered_ >= kPreviewFrom;
  preview_.set_margin_top(static_cast<int>(gap));
  if (!offered_) {
    previewLines_ = kUnboundedPreviewLines;
  } else if (preview) {
    const double titleHeight =
        compact_ ? 18
                 : 22.0 * std::clamp(estimatedLines(note_ ? note_->title : std::string(),
                                                    get_allocated_width() - 2 * pad - 28, 8.5),
                                     1, 2);
    // What remains of the height after padding, title, gap, bottom margin and tags goes to the
    // preview. A card of 200 with a one-line title leaves 200 - 24 - 22 - 10 - 22 = 122, which
    // holds 7 lines of 16.2. A compact card of 130 leaves 130 - 16 - 18 - 4 - 16 = 76, which holds
    // 4.
    const double available =
        *offered_ - 2 * pad - titleHeight - gap - bottom - (tags ? kCardTagsHeight : 0);
    previewLines_ = std::clamp(static_cast<int>(std::floor(available / kPreviewLineHeight)), 1, 99);
  } else {
    previewLines_ = 0;
  }
  // The label gets at least one line even while hidden; `previewLines_` keeps the 0 that callers
  // see.
  preview_.set_lines(std::max(1, previewLines_));
  preview_.set_visible(preview);
}

}  // namespace quorvel::ui
