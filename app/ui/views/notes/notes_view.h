#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/common/module_page_frame.h"
#include "app/ui/views/notes/note_card.h"
#include "app/ui/views/notes/note_parts.h"

namespace quorvel::ui {

// The page of the notes module: the notes of the holder's scope (a list, a tag filter, a project
// or all notes) in its layout (list, tiles, cards or grid), the empty states and the add button.
// It keeps no state of its own; every notification of the holder refreshes it. Only the rows and
// cards in view are widgets.
class NotesView : public ModulePageFrame {
 public:
  explicit NotesView(NotesViewContext context);
  ~NotesView() override;

  // What the page shows now (contentKey): "allNotes", "plusHint", "nothing", or the layout
  // ("list", "tiles", "cards", "grid").
  const std::vector<NotePtr>& items() const { return items_; }
  NoteRow* rowFor(const std::string& noteId) const { return itemWidget<NoteRow>(noteId); }
  NoteCard* cardFor(const std::string& noteId) const { return itemWidget<NoteCard>(noteId); }
  NoteActions& actions() { return actions_; }

  // The reorders a drop runs (public so that tests and the keyboard share the path).
  void dropRow(const std::string& draggedId, const std::string& targetId);
  void dropCard(const std::string& draggedId, const std::string& targetId);
  // Opens the editor for a new note in the selected list (else the first); nothing without one.
  void addNote();

 protected:
  void addItem() override { addNote(); }
  const std::function<void()>& quickCapture() const override { return context_.quickCapture; }
  std::unique_ptr<Gtk::Widget> buildContent(const std::string& key) override;

 private:
  void refresh();
  bool hasTags(std::size_t index) const;

  NotesViewContext context_;
  NoteActions actions_;
  std::vector<NotePtr> items_;
};

}  // namespace quorvel::ui
