#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/notes/note_card.h"
#include "app/ui/views/notes/note_parts.h"

namespace quorvel::ui {

// The rows of the list layout in one column, each as tall as its note needs at the width.
class NoteListGrid : public VirtualTileGrid {
 public:
  NoteListGrid(std::function<double(std::size_t, double)> height, Create create, Update update)
      : VirtualTileGrid(std::move(create), std::move(update)), height_(std::move(height)) {}

 protected:
  void place(double width) override;

 private:
  std::function<double(std::size_t, double)> height_;
};

// The page of the notes module: the notes of the holder's scope (a list, a tag filter, a project
// or all notes) in its layout (list, tiles, cards or grid), the empty states and the add button.
// It keeps no state of its own; every notification of the holder refreshes it. Only the rows and
// cards in view are widgets.
class NotesView : public Gtk::Overlay {
 public:
  explicit NotesView(NotesViewContext context);
  ~NotesView() override;

  // What the page shows now: "allNotes", "plusHint", "nothing", or the layout ("list", "tiles",
  // "cards", "grid").
  const std::string& contentKey() const { return contentKey_; }
  Gtk::Widget* content() const { return content_.get(); }
  AddButton& addButton() { return addButton_; }
  bool addButtonShown() const { return addButton_.get_visible(); }
  const std::vector<NotePtr>& items() const { return items_; }
  NoteRow* rowFor(const std::string& noteId) const;
  NoteCard* cardFor(const std::string& noteId) const;
  VirtualTileGrid* grid() const { return dynamic_cast<VirtualTileGrid*>(content_.get()); }
  PullToSearchWrapper* pullWrapper() { return pull_.get(); }
  NoteActions& actions() { return actions_; }

  // The reorders a drop runs (public so that tests and the keyboard share the path).
  void dropRow(const std::string& draggedId, const std::string& targetId);
  void dropCard(const std::string& draggedId, const std::string& targetId);
  // Opens the editor for a new note in the selected list (else the first); nothing without one.
  void addNote();

 private:
  void refresh();
  void setContent(const std::string& key, bool hasNotes);
  std::unique_ptr<Gtk::Widget> buildContent(const std::string& key);
  void fillContent();
  bool hasTags(std::size_t index) const;

  NotesViewContext context_;
  NoteActions actions_;
  Gtk::Stack pages_;
  Gtk::Label allNotes_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<PullToSearchWrapper> pull_;
  std::unique_ptr<Gtk::Widget> content_;
  std::string contentKey_;
  AddButton addButton_;
  std::vector<NotePtr> items_;
};

}  // namespace quorvel::ui
