#include "app/ui/components/common/pointer_hits.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace quorvel::ui {

namespace {

using AtPoint = AtkObject* (*)(AtkComponent*, gint, gint, AtkCoordType);

GtkWidget* widgetOf(AtkObject* object) {
  return GTK_IS_ACCESSIBLE(object) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(object)) : nullptr;
}

bool contains(AtkObject* object, gint x, gint y, AtkCoordType coords) {
  return ATK_IS_COMPONENT(object) && atk_component_contains(ATK_COMPONENT(object), x, y, coords);
}

struct Probe {
  gint x;
  gint y;
  AtkCoordType coords;
  bool found = false;
};

// A pass-through layer lets the pointer through except where a widget in it has an input window
// of its own (a button, an event box).
void findWindowedAt(GtkWidget* widget, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->found || !gtk_widget_is_drawable(widget)) return;
  if (!contains(gtk_widget_get_accessible(widget), probe->x, probe->y, probe->coords)) return;
  if (gtk_widget_get_has_window(widget) || GTK_IS_BUTTON(widget)) {
    probe->found = true;
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), findWindowedAt, data);
  }
}

bool passesThrough(GtkWidget* holder, GtkWidget* child) {
  return GTK_IS_OVERLAY(holder) && gtk_widget_get_parent(child) == holder &&
         child != gtk_bin_get_child(GTK_BIN(holder)) &&
         gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(holder), child);
}

bool reaches(GtkWidget* holder, AtkObject* child, gint x, gint y, AtkCoordType coords) {
  if (GTK_IS_ACCESSIBLE(child)) {
    GtkWidget* widget = widgetOf(child);
    if (!widget || !gtk_widget_is_drawable(widget)) return false;
    if (holder && passesThrough(holder, widget)) {
      Probe probe{x, y, coords, false};
      findWindowedAt(widget, &probe);
      return probe.found;
    }
  }
  return contains(child, x, y, coords);
}

AtkObject* topmostAt(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
  AtkObject* self = ATK_OBJECT(component);
  GtkWidget* holder = widgetOf(self);
  // Later children lie above earlier ones where they overlap.
  for (gint i = atk_object_get_n_accessible_children(self) - 1; i >= 0; --i) {
    AtkObject* child = atk_object_ref_accessible_child(self, i);
    if (!child) continue;
    if (reaches(holder, child, x, y, coords)) return child;
    g_object_unref(child);
  }
  return nullptr;
}

// Classes made from now on copy the vtable of their parent class; those made already keep their
// own copy, so each of them that kept the toolkit's answer is changed too.
void replaceIn(GType type, AtPoint toolkits) {
  if (gpointer klass = g_type_class_peek(type)) {
    auto* component =
        static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT));
    if (component && (component->ref_accessible_at_point == nullptr ||
                      component->ref_accessible_at_point == toolkits)) {
      component->ref_accessible_at_point = topmostAt;
    }
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) replaceIn(children[i], toolkits);
  g_free(children);
}

}  // namespace

void usePointerHitTest() {
  static bool done = false;
  if (done) return;
  done = true;
  // Held for the whole process: the replaced vtable must outlive every accessible.
  gpointer klass = g_type_class_ref(GTK_TYPE_WIDGET_ACCESSIBLE);
  auto* component =
      static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT));
  if (!component) return;
  replaceIn(GTK_TYPE_WIDGET_ACCESSIBLE, component->ref_accessible_at_point);
}

}  // namespace quorvel::ui
