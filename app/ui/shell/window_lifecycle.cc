/*
 * Turns a GTK window's signals into lifecycle states. One watch per call is attached to the
 * toplevel window and handed to each signal handler; whichever signal fires, `report` works the
 * state out afresh from mapped, iconified and active together and passes it to the AppLifecycle,
 * which must outlive the window.
 */
#include "app/ui/shell/window_lifecycle.h"

namespace quorvel::ui {
namespace {

// Iconified is remembered here because only the window-state event carries it, while the other
// signals need it too.
struct LifecycleWatch {
  AppLifecycle* lifecycle;
  bool iconified = false;
};

void report(GtkWidget* window, LifecycleWatch* watch) {
  watch->lifecycle->setState(AppLifecycle::ofWindow(gtk_widget_get_mapped(window), watch->iconified,
                                                    gtk_window_is_active(GTK_WINDOW(window))));
}

}  // namespace

void watchWindowLifecycle(GtkWidget* widget, AppLifecycle& lifecycle) {
  if (!widget) return;
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  // For a widget outside a window, gtk_widget_get_toplevel returns its topmost ancestor or the
  // widget itself, hence the type check.
  if (!GTK_IS_WINDOW(window)) return;
  auto* watch = new LifecycleWatch{&lifecycle};
  // The watch goes with the window; the handlers below go with it too.
  g_object_set_data_full(G_OBJECT(window), "quorvel-lifecycle-watch", watch,
                         [](gpointer data) { delete static_cast<LifecycleWatch*>(data); });
  auto changed =
      +[](GtkWidget* window, gpointer data) { report(window, static_cast<LifecycleWatch*>(data)); };
  // After the default handlers, so "mapped" already tells the new visibility.
  g_signal_connect_after(window, "map", G_CALLBACK(changed), watch);
  g_signal_connect_after(window, "unmap", G_CALLBACK(changed), watch);
  g_signal_connect(window, "notify::is-active",
                   G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer data) {
                     report(GTK_WIDGET(window), static_cast<LifecycleWatch*>(data));
                   }),
                   watch);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget* window, GdkEventWindowState* event, gpointer data) {
                     auto* watch = static_cast<LifecycleWatch*>(data);
                     watch->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     report(window, watch);
                     return FALSE;
                   }),
                   watch);
  // The signals tell only of changes, so the present state is reported once by hand.
  report(window, watch);
}

}  // namespace quorvel::ui
