#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/app_theme.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/notes/notes_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/views/common/module_card_actions.h"
#include "app/ui/views/common/module_card_box.h"

namespace quorvel::ui {

// What the notes page hands its rows and cards: the holder, the texts and the note editor.
struct NotesViewContext {
  NotesProvider& notes;
  const CatalogHolder& catalog;
  // Opens the note in the editor.
  std::function<void(const NotePtr&)> openNote = {};
  // Opens the editor for a new note in this list.
  std::function<void(const std::string& listId)> newNote = {};
  // The add button's second gesture; the add action when not given.
  std::function<void()> quickCapture = {};
};

class NoteActions;

// How much a card has to show, 0..1: the weight of its tile in the mosaic.
double noteContentScore(const Note& note);
// The live tags of the note, in the holder's order.
std::vector<NoteTagPtr> shownTags(const Note& note, const std::vector<NoteTagPtr>& tags);

// The rounded fill of a row or card in the note's colour, with the outline of a card hovered by
// a drop.
class NoteBox : public ModuleCardBox {
 public:
  explicit NoteBox(double radius) : ModuleCardBox(radius, {}) {}

 protected:
  // A tap opens the note; a right click, a long press, Menu or Shift+F10 open its menu; Enter and
  // Space open it. `handle` drags the note and the box takes the drop of another note.
  void wireNote(
      NoteActions& actions, std::function<NotePtr()> current, Gtk::Widget& handle,
      std::function<void(const std::string& draggedId, const std::string& targetId)> dropped);
};

// The title on its lines with the too-large-to-sync marker after it.
class NoteTitle : public Gtk::Box {
 public:
  explicit NoteTitle(std::function<void()> explain);
  void set(const std::string& title, int lines, int size, bool tooLarge,
           const std::string& tooltip);
  bool markerShown() const { return marker_.get_visible(); }
  Gtk::Button& marker() { return marker_; }
  Gtk::Label& label() { return label_; }

 private:
  Gtk::Label label_;
  Gtk::Button marker_;
  AppIcon markerIcon_;
};

// A row of tag chips (name on the tag's colour at 22 %, bordered in it).
class NoteTagChips : public Gtk::Box {
 public:
  explicit NoteTagChips(bool padded);
  void set(const std::vector<NoteTagPtr>& tags, size_t limit);
  size_t count() const { return get_children().size(); }

 private:
  bool padded_;
};

// The context menu and its dialogs, shared by every row and card of the page.
class NoteActions : public ModuleItemActions {
 public:
  NoteActions(NotesViewContext& context, Gtk::Widget& page);

  void open(const NotePtr& note);
  // The menu: at the pointer of `trigger`, else below `anchor`.
  std::shared_ptr<AppMenu> showMenu(Gtk::Widget& anchor, const NotePtr& note,
                                    const GdkEvent* trigger = nullptr);
  void confirmDelete(const NotePtr& note);
  void showMoveToList(const NotePtr& note);
  void showColorPicker(const NotePtr& note);
  // The too-large marker: the explanation as a floating snack bar.
  void explainTooLarge();

  NotesViewContext& context() { return context_; }
  const NotePtr& menuNote() const { return menuNote_; }

 private:
  NotesViewContext& context_;
  NotePtr menuNote_;
};

}  // namespace quorvel::ui
