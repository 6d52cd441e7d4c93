#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/ui/components/common/fitted_card.h"
#include "app/ui/views/common/module_card_frame.h"
#include "app/ui/views/common/module_row_parts.h"
#include "app/ui/views/notes/note_parts.h"

namespace quorvel::ui {

// One note of the list layout: title, two preview lines, up to three tag chips, the more button
// and the drag handle, on the note's colour. The virtual list hands a row from note to note.
class NoteRow : public NoteBox {
 public:
  // A drop on this row of another row, by the dragged note's id.
  using Dropped = std::function<void(const std::string& draggedId, const std::string& targetId)>;
  NoteRow(NoteActions& actions, Dropped dropped);

  // The height the list gives a row for `width`.
  static double heightFor(const Note& note, bool hasTags, double width);

  void bind(const NotePtr& note);
  const NotePtr& note() const { return note_; }
  NoteTitle& title() { return title_; }
  Gtk::Label& preview() { return preview_; }
  NoteTagChips& tags() { return tags_; }
  Gtk::Button& moreButton() { return more_; }
  Gtk::Widget& dragHandle() { return handle_; }

 private:
  NoteActions& actions_;
  NotePtr note_;
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 0};
  NoteTitle title_;
  Gtk::Label preview_;
  NoteTagChips tags_{true};
  ModuleRowButton more_;
  ModuleRowHandle handle_;
};

// One note as a card of the tiles, cards and grid layouts. What it shows follows the height it
// is given: compact below 150, the preview from 120, the tags from 220; unbounded (the cards
// layout) it shows up to six preview lines and the tags.
class NoteCard : public FittedCard<NoteBox> {
 public:
  static constexpr double kCompactBelow = 150;
  static constexpr double kPreviewFrom = 120;
  static constexpr double kTagsFrom = 220;
  static constexpr int kUnboundedPreviewLines = 6;

  using Dropped = std::function<void(const std::string& draggedId, const std::string& targetId)>;
  NoteCard(NoteActions& actions, Dropped dropped);

  // The card's height when nothing bounds it, at `width`.
  static double naturalHeight(const Note& note, bool hasTags, double width);

  void bind(const NotePtr& note);
  const NotePtr& note() const { return note_; }
  bool compact() const { return compact_; }
  bool previewShown() const { return preview_.get_visible(); }
  int previewLines() const { return previewLines_; }
  bool tagsShown() const { return tags_.get_visible(); }
  NoteTitle& title() { return title_; }
  Gtk::Label& preview() { return preview_; }
  NoteTagChips& tags() { return tags_; }
  Gtk::Widget& dragHandle() { return frame_.handle(); }

 private:
  void applyMode() override;

  NoteActions& actions_;
  NotePtr note_;
  bool compact_ = false;
  int previewLines_ = 0;
  ModuleCardFrame frame_;
  NoteTitle title_;
  Gtk::Label preview_;
  NoteTagChips tags_{false};
};

}  // namespace quorvel::ui
