#pragma once

#include <gtkmm.h>

namespace quorvel::ui {

// Marks the widget a layer (a page, dialog or sheet) opens with the focus in: a new item's first
// field, or a container whose first control takes it (a module's page under the shell's bars).
// The layer asks its content for it when it opens; without one the focus goes to its first
// control.
void setInitialFocus(Gtk::Widget& widget);

// Whether `widget` can take the keyboard focus now: on screen, sensitive and focusable.
bool canTakeFocus(const Gtk::Widget& widget);

// Puts the focus on the first control inside `root` in Tab order, starting over from its start
// whatever was focused in it before. False when nothing in it can take the focus.
bool focusFirstControl(Gtk::Widget& root);

// Puts the focus on the widget marked inside `layer` (depth first) that can take it now. False when
// there is none.
bool focusMarkedStart(Gtk::Widget& layer);

// Puts the focus where `layer` opens with it: its marked widget that can take the focus now, else
// its first control. False (and the focus left as it was) when nothing in it can take it.
bool focusLayerStart(Gtk::Widget& layer);

// The widget that has the keyboard focus in the window of `widget`, or nullptr.
Gtk::Widget* windowFocus(const Gtk::Widget& widget);

// A row that takes the focus itself (to open it, to move it with keys) and holds controls (a check
// box, a menu button): Tab stops on the row, then on each control inside, and Shift+Tab the other
// way. A focusable container otherwise never lets the focus in.
void tabIntoControls(Gtk::Container& row);

// Tab goes only into the child a stack shows: while it fades from one child to the next, GTK would
// take the focus into the one going away.
void tabIntoShownChildOnly(Gtk::Stack& stack);

// From this call on, every Tab stop is a control a person can name and see: a scroll pane no
// longer stops Tab itself when nothing inside it takes the focus, nor does a flow box's slot around
// a control (a toolbar's button, a chip), the button inside a combo box, which holds its focus,
// answers to the combo box's name and role, and a stack takes Tab only into the child it shows.
// Once, at start.
void keepTabStopsOnControls();

// A widget remembered without keeping it alive: empty once it is finalized.
class WeakWidget {
 public:
  WeakWidget() { g_weak_ref_init(&ref_, nullptr); }
  explicit WeakWidget(Gtk::Widget* widget);
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
  ~WeakWidget() { g_weak_ref_clear(&ref_); }

  void set(Gtk::Widget* widget);
  // The widget while it lives; a destroyed one that something still holds counts as gone.
  Gtk::Widget* get() const;

 private:
  mutable GWeakRef ref_;
};

}  // namespace quorvel::ui
