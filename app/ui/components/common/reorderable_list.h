#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/ui/components/common/keyed_list.h"

namespace quorvel::ui {

// A vertical keyed list whose rows can be dragged to a new place, by a drag handle or by a long
// press anywhere on the row. The row moves live under the pointer; on release `onReorder` gets the
// key with its old and new index (nothing when it lands where it started).
class ReorderableList : public KeyedList {
 public:
  using Reorder = std::function<void(const std::string& key, int oldIndex, int newIndex)>;

  ReorderableList();

  // Makes `handle` (a child of the row of `key`) start a drag on press; rows without a handle
  // start one on a long press.
  void setDragHandle(const std::string& key, Gtk::Widget& handle);
  void enableLongPress(const std::string& key);

  Reorder onReorder;

  // The drag steps the gestures drive; y is in this list's coordinates.
  void beginDrag(const std::string& key);
  void dragTo(double y);
  void endDrag();
  bool dragging() const { return !dragKey_.empty(); }

 private:
  void attachDrag(Gtk::Widget& source, const std::string& key, bool longPress);

  std::string dragKey_;
  int dragStartIndex_ = -1;
  std::vector<Glib::RefPtr<Gtk::Gesture>> gestures_;
};

}  // namespace quorvel::ui
