#include "app/ui/components/common/layer_focus.h"

#include <algorithm>
#include <vector>

namespace quorvel::ui {
namespace {

constexpr const char* kInitialFocusKey = "quorvel-initial-focus";

bool marked(Gtk::Widget& widget) {
  return g_object_get_data(G_OBJECT(widget.gobj()), kInitialFocusKey) != nullptr;
}

// The controls inside `root` that can take the focus now, in the order they hold them (not looking
// inside a control).
void collectControls(Gtk::Widget& root, std::vector<Gtk::Widget*>& found) {
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return;
  for (Gtk::Widget* child : container->get_children()) {
    if (!child->get_mapped() || !child->is_sensitive()) continue;
    if (child->get_can_focus()) {
      found.push_back(child);
    } else {
      collectControls(*child, found);
    }
  }
}

bool focusRow(Gtk::Container& row, Gtk::DirectionType direction) {
  std::vector<Gtk::Widget*> controls;
  collectControls(row, controls);
  Gtk::Widget* focus = windowFocus(row);
  auto at = std::find_if(controls.begin(), controls.end(), [focus](Gtk::Widget* control) {
    return focus && (focus == control || focus->is_ancestor(*control));
  });
  const bool forward = direction == Gtk::DIR_TAB_FORWARD;
  if (at != controls.end()) {
    // A control that moves its own focus inside (a spin button's parts) goes first.
    if ((*at)->child_focus(direction)) return true;
    if (forward) {
      if (++at == controls.end()) return false;
      (*at)->child_focus(direction);
      return true;
    }
    if (at == controls.begin()) {
      row.grab_focus();
      return true;
    }
    (*--at)->child_focus(direction);
    return true;
  }
  if (row.has_focus()) {
    if (!forward || controls.empty()) return false;
    controls.front()->child_focus(direction);
    return true;
  }
  // Coming in: forwards on the row itself, backwards on its last control.
  if (forward || controls.empty()) {
    row.grab_focus();
  } else {
    controls.back()->child_focus(direction);
  }
  return true;
}

// The combo box a button belongs to as its own part (below its internal box), or null.
GtkWidget* comboOfButton(GtkWidget* button) {
  GtkWidget* parent = gtk_widget_get_parent(button);
  for (int depth = 0; parent && depth < 2; ++depth, parent = gtk_widget_get_parent(parent)) {
    if (GTK_IS_COMBO_BOX(parent)) return parent;
  }
  return nullptr;
}

void copyComboName(GtkWidget* combo, GtkWidget* button) {
  AtkObject* from = gtk_widget_get_accessible(combo);
  AtkObject* to = gtk_widget_get_accessible(button);
  const char* name = atk_object_get_name(from);
  atk_object_set_role(to, ATK_ROLE_COMBO_BOX);
  atk_object_set_name(to, name ? name : "");
}

gboolean focusShownChild(GtkWidget* widget, GtkDirectionType direction, gpointer) {
  GtkWidget* shown = gtk_stack_get_visible_child(GTK_STACK(widget));
  if (shown && gtk_widget_child_focus(shown, direction)) return TRUE;
  // Past its end: on to what follows the stack, not into the child fading out.
  g_signal_stop_emission_by_name(widget, "focus");
  return FALSE;
}

void tabIntoShownChild(GtkWidget* stack) {
  if (g_object_get_data(G_OBJECT(stack), "quorvel-tab-shown-child")) return;
  g_object_set_data(G_OBJECT(stack), "quorvel-tab-shown-child", GINT_TO_POINTER(1));
  g_signal_connect(stack, "focus", G_CALLBACK(focusShownChild), nullptr);
}

// A flow box's slot around a control (a toolbar's button, a chip) is no Tab stop of its own, which
// nothing would name: Tab goes straight to what it holds. A slot without a control keeps its stop.
gboolean focusSlotContent(GtkWidget* slot, GtkDirectionType direction, gpointer) {
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(slot));
  auto* wrapped = content ? Glib::wrap(content) : nullptr;
  std::vector<Gtk::Widget*> controls;
  if (wrapped) {
    if (wrapped->get_can_focus()) {
      controls.push_back(wrapped);
    } else {
      collectControls(*wrapped, controls);
    }
  }
  if (controls.empty()) return FALSE;
  if (gtk_widget_child_focus(content, direction)) return TRUE;
  g_signal_stop_emission_by_name(slot, "focus");
  return FALSE;
}

gboolean tidyOnRealize(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (GTK_IS_STACK(widget)) {
    tabIntoShownChild(widget);
  } else if (GTK_IS_FLOW_BOX_CHILD(widget)) {
    if (!g_object_get_data(G_OBJECT(widget), "quorvel-slot-content")) {
      g_object_set_data(G_OBJECT(widget), "quorvel-slot-content", GINT_TO_POINTER(1));
      g_signal_connect(widget, "focus", G_CALLBACK(focusSlotContent), nullptr);
    }
  } else if (GTK_IS_SCROLLED_WINDOW(widget)) {
    // GTK lets an empty pane take the focus itself, where nothing shows it or names it.
    gtk_widget_set_can_focus(widget, FALSE);
  } else if (GTK_IS_TOGGLE_BUTTON(widget)) {
    GtkWidget* combo = comboOfButton(widget);
    if (combo && !g_object_get_data(G_OBJECT(widget), "quorvel-combo-named")) {
      g_object_set_data(G_OBJECT(widget), "quorvel-combo-named", GINT_TO_POINTER(1));
      copyComboName(combo, widget);
      // The combo box is named (again, in another language) after its parts are made.
      g_signal_connect_object(gtk_widget_get_accessible(combo), "notify::accessible-name",
                              G_CALLBACK(+[](GObject*, GParamSpec*, gpointer button) {
                                GtkWidget* self = GTK_WIDGET(button);
                                if (GtkWidget* owner = comboOfButton(self))
                                  copyComboName(owner, self);
                              }),
                              widget, GConnectFlags(0));
    }
  }
  return TRUE;
}

}  // namespace

void setInitialFocus(Gtk::Widget& widget) {
  g_object_set_data(G_OBJECT(widget.gobj()), kInitialFocusKey, GINT_TO_POINTER(1));
}

bool canTakeFocus(const Gtk::Widget& widget) {
  return widget.get_mapped() && widget.is_sensitive() && widget.get_can_focus();
}

Gtk::Widget* windowFocus(const Gtk::Widget& widget) {
  if (widget.gobj() == nullptr) return nullptr;  // torn down by GTK already
  auto* window = dynamic_cast<const Gtk::Window*>(widget.get_toplevel());
  return window ? const_cast<Gtk::Window*>(window)->get_focus() : nullptr;
}

bool focusFirstControl(Gtk::Widget& root) {
  if (!root.get_mapped() || !root.is_sensitive()) return false;
  // A stack still shows the child it leaves while it fades over: only the one it goes to counts.
  if (auto* stack = dynamic_cast<Gtk::Stack*>(&root)) {
    Gtk::Widget* shown = stack->get_visible_child();
    return shown && focusFirstControl(*shown);
  }
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container || root.get_can_focus()) {
    // A control of its own (a field, a drawn grid) starts at itself.
    if (!canTakeFocus(root)) return false;
    if (!root.has_focus()) root.grab_focus();
    return root.has_focus();
  }
  Gtk::Widget* focus = windowFocus(root);
  if (focus && focus->is_ancestor(root)) {
    // Tab from a focused control moves past it: the walk starts over from nothing focused, and
    // the containers on the way forget where their focus sat.
    if (auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel())) window->unset_focus();
    for (Gtk::Widget* w = focus; w != &root; w = w->get_parent()) {
      gtk_container_set_focus_child(GTK_CONTAINER(w->get_parent()->gobj()), nullptr);
    }
  }
  return root.child_focus(Gtk::DIR_TAB_FORWARD);
}

bool focusMarkedStart(Gtk::Widget& root) {
  if (!root.get_mapped()) return false;
  if (marked(root) && focusFirstControl(root)) {
    // A field that opens with a text (an item's name) keeps it: typing goes on after it, where
    // selecting it all would have the first key replace it.
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&root)) entry->set_position(-1);
    return true;
  }
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return false;
  for (Gtk::Widget* child : container->get_children()) {
    if (focusMarkedStart(*child)) return true;
  }
  return false;
}

bool focusLayerStart(Gtk::Widget& layer) {
  return focusMarkedStart(layer) || focusFirstControl(layer);
}

void tabIntoControls(Gtk::Container& row) {
  row.signal_focus().connect(
      [&row](Gtk::DirectionType direction) {
        if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return false;
        if (!row.get_can_focus() || !row.is_sensitive()) return false;
        if (focusRow(row, direction)) return true;
        // Moving on: the default of a focusable container would take the focus back.
        g_signal_stop_emission_by_name(row.gobj(), "focus");
        return false;
      },
      false);
}

void tabIntoShownChildOnly(Gtk::Stack& stack) { tabIntoShownChild(GTK_WIDGET(stack.gobj())); }

void keepTabStopsOnControls() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Held for the whole process: every widget realized from now on passes through it.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, tidyOnRealize, nullptr,
                             nullptr);
}

WeakWidget::WeakWidget(Gtk::Widget* widget) {
  g_weak_ref_init(&ref_, widget ? widget->gobj() : nullptr);
}

void WeakWidget::set(Gtk::Widget* widget) {
  g_weak_ref_set(&ref_, widget ? widget->gobj() : nullptr);
}

Gtk::Widget* WeakWidget::get() const {
  GObject* object = static_cast<GObject*>(g_weak_ref_get(&ref_));
  if (!object) return nullptr;
  Gtk::Widget* widget = Glib::wrap(GTK_WIDGET(object));
  // Its container holds it; the reference taken here only bridged the look-up.
  g_object_unref(object);
  return widget;
}

}  // namespace quorvel::ui
