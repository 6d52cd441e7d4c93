#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvel::ui {

// What a row or card of a module item does with the pointer and the keys. A tap runs `open`; a
// secondary click, a press-and-hold, Menu or Shift+F10 run `menu` (with the click, or none: at
// the pointer or below the item); Enter and Space run `open`.
struct ModuleItemGestures {
  std::function<void()> open;
  std::function<void(const GdkEvent* trigger)> menu;
  // Whether an item is bound; none: always. Without one the item passes everything on.
  std::function<bool()> bound = {};
  // A primary release that is not the item's (a control's own, the end of a swipe): passed on.
  std::function<bool(const GdkEventButton* release)> passOn = {};
  // The item's own keys, asked first: the answer (taken, or passed on), none for the common keys.
  std::function<std::optional<bool>(const GdkEventKey& key)> keys = {};
  // What a press-and-hold does at a point of the item; none: the menu.
  std::function<void(double x, double y)> hold = {};
  // The corner radius of the ring the item shows while it has the keyboard's focus.
  double ringRadius = 8;
};

// Wires `item` (a widget with its own window, an EventBox) and makes it focusable, its controls
// reachable by Tab, with a ring while it is reached by keyboard. Answers the press-and-hold, which
// lives with the item.
Gtk::GestureLongPress& wireModuleItem(Gtk::Widget& item, ModuleItemGestures gestures);

// Alt with an arrow key: one place earlier (-1) or later (+1); none for another key. `vertical`:
// only Up and Down.
std::optional<int> moveKeyDelta(const GdkEventKey& key, bool vertical);

// Lets `handle` drag the item `currentId` answers when the drag starts (rows and cards are handed
// from item to item as lists scroll). With `currentTitle` the pointer carries the title on a
// rounded chip. A drag is no press-and-hold of `hold`: its menu would take the drag's pointer grab
// half a second in, and the drop would never come.
void makeModuleItemDragSource(Gtk::Widget& handle, std::function<std::string()> currentId,
                              std::function<std::string()> currentTitle = {},
                              Gtk::GestureLongPress* hold = nullptr);
// The data side of such a source, for one that starts its drags itself.
void giveModuleItemDragData(Gtk::Widget& source, std::function<std::string()> currentId);

// Lets `target` take the drop of another item onto the one `currentId` answers (none: no item).
void takeModuleItemDrops(
    Gtk::Widget& target, std::function<std::string()> currentId,
    std::function<void(const std::string& draggedId, const std::string& targetId)> dropped);

// Whether a pointer event was delivered to one of `controls` or to something inside one. Such a
// press or release belongs to that control; the row or card around it passes it on unused.
bool fromControl(const GdkEventButton* event, std::initializer_list<const Gtk::Widget*> controls);

}  // namespace quorvel::ui
