#include "host/my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
  // The main window (a weak pointer). It is made once per process: a later activation, from a
  // second launch, brings it forward instead.
  GtkWindow* window;
  gboolean window_made;
  gboolean first_frame_drawn;
  // Kept by main, which outlives the application.
  quorvel::PluginLibraries* plugins;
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

void first_frame_cb(MyApplication* self, ToolkitView* view) {
  self->first_frame_drawn = TRUE;
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

// Shows the window again, hidden to the tray or minimized, in front. Before its first frame it
// shows itself.
void present_window(MyApplication* self) {
  if (!self->window || !self->first_frame_drawn) return;
  gtk_window_deiconify(self->window);
  gtk_window_present(self->window);
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  if (self->window_made) {
    present_window(self);
    return;
  }
  self->window_made = TRUE;
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  self->window = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&self->window));
  // The application ends with its window, however it goes: the work its last moments queued (a
  // sheet saved as it closed) does not run on after the data has been closed.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_application_quit), application);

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

  self->plugins->registerWith(view);

  gtk_widget_grab_focus(GTK_WIDGET(view));
  project.reset();
}

// The application's own links on a command line ("quorvel:" addresses); nothing else on it is
// an address to open.
std::vector<GFile*> own_links(char** arguments) {
  std::vector<GFile*> files;
  for (char** argument = arguments; *argument; ++argument) {
    g_autofree char* scheme = g_uri_parse_scheme(*argument);
    if (scheme && g_ascii_strcasecmp(scheme, "quorvel") == 0)
      files.push_back(g_file_new_for_uri(*argument));
  }
  return files;
}

// The links go to the opened addresses' handlers; the running instance raises its window. Without
// links a second launch only activates the running instance.
void open_links(GApplication* application, char** arguments, bool activate_without) {
  std::vector<GFile*> files = own_links(arguments);
  if (files.empty()) {
    if (activate_without) g_application_activate(application);
  } else {
    g_application_open(application, files.data(), static_cast<gint>(files.size()), "");
  }
  for (GFile* file : files) g_object_unref(file);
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
  if (g_application_get_is_remote(application)) {
    // A second launch on the same data: the running instance takes over and this process ends.
    open_links(application, self->entry_arguments, true);
  } else {
    g_application_activate(application);
    // Kept by the launch facade until the application listens.
    open_links(application, self->entry_arguments, false);
  }
  *exit_status = 0;
  return TRUE;
}

// Addresses reach the opened addresses' handlers, anything else brings the window forward.
void my_application_open(GApplication* application, GFile**, gint, const gchar*) {
  present_window(MY_APPLICATION(application));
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
  // Without a display the toolkit ends the process from inside its own start-up, running the exit
  // handlers while the application library is still loading on another thread: they race that
  // load and can crash. The process ends here instead, without them.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    g_printerr("cannot open display: %s\n", display ? display : "");
    std::fflush(nullptr);
    _exit(1);
  }
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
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
  for (guint& source : self->signal_sources) g_clear_handle_id(&source, g_source_remove);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  if (self->window) {
    g_object_remove_weak_pointer(G_OBJECT(self->window),
                                 reinterpret_cast<gpointer*>(&self->window));
    self->window = nullptr;
  }
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

// The application's data folder, as the application finds it: $XDG_DATA_HOME/app.quorvel.linux,
// with ~/.local/share when XDG_DATA_HOME is unset or not absolute.
std::string data_folder() {
  const char* data = g_getenv("XDG_DATA_HOME");
  g_autofree char* base = data && data[0] == '/'
                              ? g_strdup(data)
                              : g_build_filename(g_get_home_dir(), ".local", "share", nullptr);
  g_autofree char* folder = g_build_filename(base, kApplicationId, nullptr);
  g_autofree char* canonical = g_canonicalize_filename(folder, nullptr);
  return canonical;
}

// One running instance per data folder: the default folder keeps the plain id, another folder
// (a second profile, each test) adds a digest of its path.
std::string application_id_for_data_folder() {
  const std::string folder = data_folder();
  g_autofree char* home_default =
      g_build_filename(g_get_home_dir(), ".local", "share", kApplicationId, nullptr);
  g_autofree char* canonical_default = g_canonicalize_filename(home_default, nullptr);
  if (folder == canonical_default) return kApplicationId;
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
  return std::string(kApplicationId) + ".d" + std::string(digest, 16);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->open = my_application_open;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new(quorvel::PluginLibraries* plugins) {
  g_set_prgname(kApplicationId);
  const std::string id = application_id_for_data_folder();
  MyApplication* application =
      MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", id.c_str(), "flags",
                                  G_APPLICATION_HANDLES_OPEN, nullptr));
  application->plugins = plugins;
  // From here on an end signal (a log-out during the start) waits for the main loop, which ends
  // the application in order, instead of killing the process: the start registers on the bus and
  // opens the display first, which may take a second.
  for (size_t i = 0; i < G_N_ELEMENTS(kEndSignals); ++i) {
    application->signal_sources[i] =
        g_unix_signal_add(kEndSignals[i], end_signal_cb, G_APPLICATION(application));
  }
  return application;
}
