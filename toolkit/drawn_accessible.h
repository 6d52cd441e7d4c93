#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// One thing a widget draws itself (an event chip, a day cell) that assistive technology and the
// keyboard must reach as if it were a widget of its own.
struct DrawnItem {
  std::string key;  // the same thing keeps its key from one layout to the next
  std::string name;
  AtkRole role = ATK_ROLE_PUSH_BUTTON;
  GdkRectangle box{};              // within the widget
  std::function<void()> activate;  // the "click" action; none: the item has no action
  bool focusable = true;           // Tab stops on it
};

// The accessible children of a drawn widget. The widget hands a source of its items; they become
// children of the widget's accessible, with extents and a "click" action, and announce themselves
// (children-changed) when the widget calls `invalidate` after its layout changed. Tab and
// Shift+Tab move a focus among the focusable items before moving on to the next widget.
class DrawnAccessible {
 public:
  using Source = std::function<std::vector<DrawnItem>()>;

  // Owned by the widget. Sets the accessible type of the widget's class, so it must run before
  // anything asks for the widget's accessible; a widget class of its own keeps other widgets
  // of the same base as they are.
  static DrawnAccessible& attach(GtkWidget* widget, Source source);
  static DrawnAccessible* of(GtkWidget* widget);

  DrawnAccessible(const DrawnAccessible&) = delete;
  DrawnAccessible& operator=(const DrawnAccessible&) = delete;
  ~DrawnAccessible();

  // The layout changed. Once assistive technology has looked at the children they are read
  // again on the next idle and the changes announced; until then only when next asked.
  void invalidate();
  // The items now (read again when stale).
  const std::vector<DrawnItem>& items();
  int childCount();
  // The accessible child at `index` (borrowed), or null.
  AtkObject* child(int index);

  // For the widget's focus handler: true while the focus stays among the items (or on the
  // widget, when it has none); false when it moves on to the next widget.
  bool focus(GtkDirectionType direction);
  // The focused item, or null; cleared when the widget loses the focus.
  const DrawnItem* focusedItem();
  bool activateFocused();
  void clearFocus();
  // Puts the focus on the item with `key`, a Tab stop or not (a day reached with the arrow keys);
  // announced while the widget has the focus. False when there is no such item.
  bool focusItem(const std::string& key);

  // Runs the item's action (on the next idle when `later`, as an action asked over the bus).
  void activate(const std::string& key, bool later);

 private:
  struct Impl;
  explicit DrawnAccessible(GtkWidget* widget, Source source);
  Impl* impl_;
  friend struct DrawnAccessibleAccess;
};

}  // namespace quorvel
