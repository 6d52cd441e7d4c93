/*
 * Turns pointer gestures into moves of rows within a keyed list. A press on a handle or a long
 * press on a row calls beginDrag, pointer motion calls dragTo, which moves the row at once, and
 * the release calls endDrag, which reports the net move. The key of the dragged row is the shared
 * state: while it is empty no drag runs, and dragTo and endDrag do nothing.
 */
#include "app/ui/components/common/reorderable_list.h"

#include <algorithm>

namespace quorvel::ui {

ReorderableList::ReorderableList() : KeyedList(0) {}

void ReorderableList::setDragHandle(const std::string& key, Gtk::Widget& handle) {
  attachDrag(handle, key, false);
}

void ReorderableList::enableLongPress(const std::string& key) {
  if (Gtk::Widget* row = widgetFor(key)) attachDrag(*row, key, true);
}

void ReorderableList::attachDrag(Gtk::Widget& source, const std::string& key, bool longPress) {
  auto drag = Gtk::GestureDrag::create(source);
  drag->set_propagation_phase(Gtk::PHASE_CAPTURE);
  // Shared by the handlers below. A handle is armed from the start; a row becomes armed only once
  // the long press fires, so a shorter press that moves does not drag it.
  auto armed = std::make_shared<bool>(!longPress);
  if (longPress) {
    auto press = Gtk::GestureLongPress::create(source);
    press->set_propagation_phase(Gtk::PHASE_CAPTURE);
    press->signal_pressed().connect([this, key, armed](double, double) {
      *armed = true;
      beginDrag(key);
    });
    gestures_.push_back(press);
  } else {
    drag->signal_drag_begin().connect([this, key](double, double) { beginDrag(key); });
  }
  Gtk::GestureDrag* dragPtr = drag.get();
  drag->signal_drag_update().connect([this, &source, dragPtr, armed](double, double dy) {
    if (!*armed || !dragging()) return;
    double startX = 0, startY = 0;
    dragPtr->get_start_point(startX, startY);
    int x = 0, y = 0;
    // The gesture gives its start in the source's coordinates, while dragTo compares against rows
    // measured in this list's.
    source.translate_coordinates(*this, static_cast<int>(startX), static_cast<int>(startY + dy), x,
                                 y);
    dragTo(y);
  });
  drag->signal_drag_end().connect([this, armed, longPress](double, double) {
    if (*armed && dragging()) endDrag();
    if (longPress) *armed = false;
  });
  // In GTK 3 a widget does not own its gestures, so they would stop working without this
  // reference.
  gestures_.push_back(drag);
}

void ReorderableList::beginDrag(const std::string& key) {
  const auto& order = keys();
  auto it = std::find(order.begin(), order.end(), key);
  if (it == order.end()) return;
  dragKey_ = key;
  dragStartIndex_ = static_cast<int>(it - order.begin());
  if (Gtk::Widget* row = widgetFor(key)) row->get_style_context()->add_class("app-drag-handle-row");
}

void ReorderableList::dragTo(double y) {
  if (!dragging()) return;
  // The new index is the number of other rows whose middle lies above the pointer.
  int index = 0;
  for (const std::string& key : keys()) {
    if (key == dragKey_) continue;
    Gtk::ListBoxRow* row = rowFor(key);
    int x = 0, rowTop = 0;
    if (!row || !row->translate_coordinates(*this, 0, 0, x, rowTop)) continue;
    // With rows A, B and C each 40 high, dragging A to y 70 passes the middle of B (60) but not of
    // C (100): index 1, giving B, A, C.
    if (rowTop + row->get_allocated_height() / 2.0 < y) ++index;
  }
  const auto& order = keys();
  const int current =
      static_cast<int>(std::find(order.begin(), order.end(), dragKey_) - order.begin());
  if (index != current) move(dragKey_, index);
}

void ReorderableList::endDrag() {
  if (!dragging()) return;
  // The key is taken out and cleared before onReorder runs, so the callback already sees the drag
  // as over.
  const std::string key = std::move(dragKey_);
  dragKey_.clear();
  if (Gtk::Widget* row = widgetFor(key)) {
    row->get_style_context()->remove_class("app-drag-handle-row");
  }
  const auto& order = keys();
  const int index = static_cast<int>(std::find(order.begin(), order.end(), key) - order.begin());
  if (index != dragStartIndex_ && onReorder) onReorder(key, dragStartIndex_, index);
  dragStartIndex_ = -1;
}

}  // namespace quorvel::ui
