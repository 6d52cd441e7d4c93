#include "host/my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <glib-unix.h>

#include <csignal>
#include <memory>

#include "host/plugin_registrant.h"
#include "toolkit/toolkit_project.h"
#include "toolkit/toolkit_view.h"

namespace {

constexpr char kApplicationId[] = "app.quorvel.linux";
constexpr char kWindowTitle[] = "Quorvel";
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kMinimumWidth = 500;
constexpr int kMinimumHeight = 500;
constexpr char kBackgroundColor[] = "#000000";

}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  // The command line without the program name; null until it has been handled.
  char** entry_arguments;
  // Watches of the signals that ask the process to end.
  guint signal_sources[3];
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// The header bar suits Wayland and GNOME Shell; other X11 window managers draw their own frame.
bool usesHeaderBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "GNOME Shell") == 0;
  }
#else
  (void)window;
#endif
  return true;
}

void first_frame_cb(MyApplication*, ToolkitView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (usesHeaderBar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kWindowTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
  }

  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  GdkGeometry geometry{};
  geometry.min_width = kMinimumWidth;
  geometry.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);

  auto project = std::make_shared<quorvel::ToolkitProject>();
  project->setEntryArguments(self->entry_arguments);

  ToolkitView* view = toolkit_view_new(project);
  GdkRGBA background;
  gdk_rgba_parse(&background, kBackgroundColor);
  toolkit_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The window stays hidden until the application has drawn, so no empty frame is ever seen.
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  gtk_widget_realize(GTK_WIDGET(view));

  quorvel::registerPlugins(view);

  gtk_widget_grab_focus(GTK_WIDGET(view));
  project.reset();
}

gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                           int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name is not the application's business; an empty command line gives an empty list.
  gchar** args = *arguments;
  g_strfreev(self->entry_arguments);
  self->entry_arguments = g_strdupv(args && args[0] ? args + 1 : args);
  if (!self->entry_arguments) self->entry_arguments = g_new0(gchar*, 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void destroy_windows(GtkApplication* application) {
  GList* windows = g_list_copy(gtk_application_get_windows(application));
  for (GList* window = windows; window; window = window->next) {
    gtk_widget_destroy(GTK_WIDGET(window->data));
  }
  g_list_free(windows);
}

// Ends the application the way closing its window does, so the application's own shutdown work
// runs (settings reach the disk, the store closes its files) and the exit status is 0.
gboolean end_signal_cb(gpointer data) {
  destroy_windows(GTK_APPLICATION(data));
  g_application_quit(G_APPLICATION(data));
  return G_SOURCE_CONTINUE;
}

void my_application_startup(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  for (size_t i = 0; i < G_N_ELEMENTS(kEndSignals); ++i) {
    self->signal_sources[i] = g_unix_signal_add(kEndSignals[i], end_signal_cb, application);
  }
}

void my_application_shutdown(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // Windows still open when the main loop ends go now, with the same shutdown work.
  destroy_windows(GTK_APPLICATION(application));
  for (guint& source : self->signal_sources) g_clear_handle_id(&source, g_source_remove);
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  g_set_prgname(kApplicationId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId,
                                     "flags", G_APPLICATION_NON_UNIQUE, nullptr));
}
