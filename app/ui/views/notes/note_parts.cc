/*
 * Holds what rows and cards of notes share: gesture and drag wiring, the title with its marker,
 * the tag chips and the menu commands. `wireNote` connects a box to one `NoteActions`, asking a
 * callback for the current note at each event, so the wiring survives rebinding. `showMenu` stores
 * the note in `menuNote_` before the menu opens, and the commands registered in the constructor
 * work on that note. Changes go through the `NotesProvider` of the context, by the note's id or
 * its stored copy, since a dialog can stay open while the note changes.
 */
#include "app/ui/views/notes/note_parts.h"

#include <algorithm>
#include <utility>

#include "app/common/text/utf16.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/notes/move_to_list_dialog.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"
#include "app/ui/views/common/module_card_frame.h"
#include "app/ui/views/common/module_card_gestures.h"

namespace quorvel::ui {

double noteContentScore(const Note& note) {
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  // The text part is full at 420 UTF-16 units and the tag part at 4 tags. A note with 210 units
  // and 2 tags scores 0.85 * 0.5 + 0.15 * 0.5 = 0.5.
  const double text = clamp01(
      static_cast<double>(utf16Length(note.title) + utf16Length(note.previewText())) / 420.0);
  const double tags = clamp01(static_cast<double>(note.tagIds.size()) / 4.0);
  return clamp01(0.85 * text + 0.15 * tags);
}

std::vector<NoteTagPtr> shownTags(const Note& note, const std::vector<NoteTagPtr>& tags) {
  std::vector<NoteTagPtr> shown;
  if (note.tagIds.empty()) return shown;
  // Walking the holder's tags rather than the note's ids gives the holder's order and drops ids
  // that no longer have a tag.
  for (const NoteTagPtr& tag : tags) {
    if (std::find(note.tagIds.begin(), note.tagIds.end(), tag->id) != note.tagIds.end())
      shown.push_back(tag);
  }
  return shown;
}

// ---- NoteBox

void NoteBox::wireNote(
    NoteActions& actions, std::function<NotePtr()> current, Gtk::Widget& handle,
    std::function<void(const std::string& draggedId, const std::string& targetId)> dropped) {
  // The handlers keep a reference to `actions`, so it must outlive the box. The long press
  // returned here is passed to the drag source below, so this wiring comes first.
  Gtk::GestureLongPress& hold = wireModuleItem(
      *this, {.open = [&actions, current] { actions.open(current()); },
              .menu = [this, &actions, current](
                          const GdkEvent* trigger) { actions.showMenu(*this, current(), trigger); },
              .bound = [current] { return current() != nullptr; },
              .ringRadius = radius()});
  auto currentId = [current] {
    NotePtr note = current();
    // A box without a note gives an empty id.
    return note ? note->id : std::string();
  };
  makeModuleItemDragSource(
      handle, currentId,
      [current] {
        NotePtr note = current();
        return note ? note->title : std::string();
      },
      &hold);
  takeModuleItemDrops(*this, currentId, std::move(dropped));
}

// ---- NoteTitle

NoteTitle::NoteTitle(std::function<void()> explain)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      markerIcon_("cloud_off", 18, UiTheme::instance().theme().colorScheme.error) {
  wrapCardText(label_);
  pack_start(label_, true, true);
  marker_.set_relief(Gtk::RELIEF_NONE);
  marker_.set_size_request(24, 24);
  marker_.set_valign(Gtk::ALIGN_START);
  marker_.add(markerIcon_);
  marker_.signal_clicked().connect(std::move(explain));
  pack_start(marker_, false, false);
  show_all();
  // Set after `show_all`, which has shown the icon inside the button; from now on only `set`
  // reveals the marker.
  marker_.set_no_show_all(true);
  marker_.hide();
}

void NoteTitle::set(const std::string& title, int lines, int size, bool tooLarge,
                    const std::string& tooltip) {
  label_.set_text(title);
  label_.set_lines(lines);
  Pango::AttrList attributes;
  // Absolute sizes are given in Pango units, so 14 becomes 14 * 1024 = 14336. The new list
  // replaces the label's earlier attributes, so sizes don't pile up when a card changes mode.
  auto sizeAttr = Pango::Attribute::create_attr_size_absolute(size * PANGO_SCALE);
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_MEDIUM);
  attributes.insert(sizeAttr);
  attributes.insert(weight);
  label_.set_attributes(attributes);
  marker_.set_visible(tooLarge);
  if (tooLarge) {
    setTooltipAndName(marker_, ATK_ROLE_PUSH_BUTTON, tooltip);
  }
}

// ---- NoteTagChips

NoteTagChips::NoteTagChips(bool padded)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), padded_(padded) {}

void NoteTagChips::set(const std::vector<NoteTagPtr>& tags, size_t limit) {
  // Deleting a chip also takes it out of the box, so `count` reflects the new tags alone.
  // `get_children` returns its own vector, which the deletions don't disturb.
  for (Gtk::Widget* child : get_children()) delete child;
  for (size_t i = 0; i < tags.size() && i < limit; ++i) {
    auto* chip = Gtk::manage(new Gtk::Label(tags[i]->name));
    chip->set_valign(Gtk::ALIGN_CENTER);
    chip->set_single_line_mode(true);
    styleTagChip(*chip, static_cast<color::Argb>(tags[i]->colorValue), {.padded = padded_});
    pack_start(*chip, false, false);
    // Each chip is shown by itself, because the rows and cards exclude this box from `show_all`.
    chip->show();
  }
}

// ---- NoteActions

NoteActions::NoteActions(NotesViewContext& context, Gtk::Widget& page)
    : ModuleItemActions(page, "noteitem"), context_(context) {
  // `menuNote_` is still null at this point; `showMenu` fills it before a command can be chosen
  // from the menu.
  addItemCommand("color", menuNote_, &NoteActions::showColorPicker);
  addItemCommand("move", menuNote_, &NoteActions::showMoveToList);
  addItemCommand("delete", menuNote_, &NoteActions::confirmDelete);
  attachActions();
}

void NoteActions::open(const NotePtr& note) {
  // A box without a note, or a context without an editor callback, makes this a no-op.
  if (note && context_.openNote) context_.openNote(note);
}

std::shared_ptr<AppMenu> NoteActions::showMenu(Gtk::Widget& anchor, const NotePtr& note,
                                               const GdkEvent* trigger) {
  menuNote_ = note;
  const AppLocalizations& l10n = context_.catalog.l10n();
  return AppMenu::popup(anchor, listItemMenuEntries(actions_, l10n, l10n.noteDelete()), trigger);
}

void NoteActions::confirmDelete(const NotePtr& note) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  // The note must not be null, here and in the color picker. Its id is copied into the callback,
  // so the deletion doesn't depend on the note object the menu was opened with.
  confirmThen(ConfirmDialogParams{.message = l10n.noteDeleteConfirm(),
                                  .cancelLabel = l10n.dialogCancel(),
                                  .confirmLabel = l10n.noteDelete(),
                                  .tabTheme = &notesTabTheme()},
              [this, id = note->id] { context_.notes.deleteNote(id); });
}

void NoteActions::showMoveToList(const NotePtr& note) {
  showMoveToListDialog(page_, alive_.watch(), note, context_.notes, context_.catalog);
}

void NoteActions::showColorPicker(const NotePtr& note) {
  showBackgroundColorPicker(
      page_, note->backgroundColorKey, &notesTabTheme(), context_.catalog.l10n(),
      [this, id = note->id, watch = alive_.watch()](std::optional<int64_t> chosen) {
        // The picker can answer after these actions are gone, so the watch is tested before `this`
        // is used.
        if (!watch) return;
        // The note as it is now: sync may have changed it meanwhile.
        NotePtr stored = context_.notes.storedNote(id);
        // A note removed or marked deleted while the picker was open is left alone.
        if (!stored || stored->deletedAt) return;
        context_.notes.setNoteBackgroundColor(stored, chosen);
      });
}

void NoteActions::explainTooLarge() {
  showSnackBar(SnackBar{.text = context_.catalog.l10n().noteTooLargeToSync(), .floating = true},
               true);
}

}  // namespace quorvel::ui
