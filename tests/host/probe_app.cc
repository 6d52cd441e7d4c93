// Stands in for libapp.so in the host's tests: writes what it finds to the file named by
// QUORVEL_PROBE_OUT, and draws only once the file named by QUORVEL_PROBE_HOLD exists (if set).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/facades/audio_player_facade.h"
#include "toolkit/facades/display_facade.h"
#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/facades/launch_facade.h"
#include "toolkit/facades/tray_facade.h"
#include "toolkit/facades/url_opener_facade.h"
#include "toolkit/facades/window_effects_facade.h"
#include "toolkit/facades/window_manager_facade.h"
#include "toolkit/toolkit_view.h"

namespace {

// Records, as lines appended to one file, what a host hands to the application's entry point and
// what happens to the view afterwards. The entry function notes the arguments, title bar,
// application, focus and facades in that order, then connects the callbacks that report the first
// frame, opened files, links and shutdown. Content is set last, at once or from a timer that waits
// for the hold file, so the earlier lines describe the view before this code draws. The file is
// opened and closed again for each line, so finished lines can be read while the process runs.
void note(const std::string& line) {
  const char* path = std::getenv("QUORVEL_PROBE_OUT");
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// Searches the process's memory map for the file name, which shows whether a library is loaded
// without loading it, as a plain dlopen would. If the map can't be opened, the loop doesn't run
// and the answer is false.
bool libraryMapped(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(file) != std::string::npos) return true;
  }
  return false;
}

bool windowMapped(ToolkitView* view) {
  GtkWindow* window = toolkit_view_get_window(view);
  return window && gtk_widget_get_mapped(GTK_WIDGET(window));
}

void paint(cairo_t* cr, int, int, void*) {
  cairo_set_source_rgb(cr, 0.2, 0.6, 0.3);
  cairo_paint(cr);
}

void draw(ToolkitView* view) {
  toolkit_view_set_content(view, toolkit_paint_area_new(paint, nullptr));
}

// Runs from the 20 ms timer. G_SOURCE_CONTINUE keeps the timer going while the file is absent, and
// G_SOURCE_REMOVE ends it after drawing, so the content is set once. The variable is set here,
// because the entry function starts the timer only then.
gboolean drawWhenReleased(gpointer data) {
  if (!g_file_test(std::getenv("QUORVEL_PROBE_HOLD"), G_FILE_TEST_EXISTS)) return G_SOURCE_CONTINUE;
  draw(TOOLKIT_VIEW(data));
  return G_SOURCE_REMOVE;
}

void onFirstFrame(ToolkitView* view, gpointer) {
  note(std::string("first-frame mapped=") + (windowMapped(view) ? "1" : "0"));
  // As closing to the tray does: a later launch must bring the window back.
  if (std::getenv("QUORVEL_PROBE_HIDE")) {
    // Hiding comes after the note above, so "mapped=" tells the state at the first frame and not
    // the result of this call.
    gtk_widget_hide(GTK_WIDGET(toolkit_view_get_window(view)));
    note("hidden");
  }
}

void onOpen(GApplication*, GFile** files, int count, const char*, gpointer) {
  for (int i = 0; i < count; ++i) {
    // g_file_get_uri returns a new string that the caller must free.
    char* uri = g_file_get_uri(files[i]);
    note(std::string("open [") + uri + "]");
    g_free(uri);
  }
}

}  // namespace

// C linkage and default visibility keep the plain name in the library's symbol table, where dlsym
// can find it.
extern "C" __attribute__((visibility("default"))) void quorvel_app_entry(
    ToolkitView* view, const char* const* arguments) {
  int count = 0;
  // The array ends with a null pointer and carries no length, so it is walked twice: first to
  // count, then to print.
  for (auto* arg = arguments; *arg; ++arg) ++count;
  note("argc " + std::to_string(count));
  for (auto* arg = arguments; *arg; ++arg) note(std::string("arg [") + *arg + "]");

  GtkWindow* window = toolkit_view_get_window(view);
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  // The check is false for a null title bar too, so a window without one of its own takes the
  // plain branch.
  if (GTK_IS_HEADER_BAR(titlebar)) {
    auto* bar = GTK_HEADER_BAR(titlebar);
    note(std::string("titlebar header [") + gtk_header_bar_get_title(bar) +
         "] close=" + (gtk_header_bar_get_show_close_button(bar) ? "1" : "0"));
  } else {
    const char* title = gtk_window_get_title(window);
    note(std::string("titlebar plain [") + (title ? title : "") + "]");
  }

  GApplication* app = g_application_get_default();
  note(std::string("application ") + (app ? g_application_get_application_id(app) : "none") +
       " flags=" + std::to_string(app ? g_application_get_flags(app) : 0) +
       " prgname=" + g_get_prgname() + " type=" + (app ? G_OBJECT_TYPE_NAME(app) : "none"));
  note(std::string("focus view=") + (gtk_window_get_focus(window) == GTK_WIDGET(view) ? "1" : "0"));

  auto& registry = toolkit_view_get_plugin_registry(view);
  constexpr char kAudioPlugin[] = "libquorvel_audio_player_plugin.so";
  // Must stay ahead of the find calls below: together with the same note after them it shows
  // whether looking up the facades is what loads the plugin.
  note(std::string("audio plugin before its lookup=") + (libraryMapped(kAudioPlugin) ? "1" : "0"));
  std::string facades = "facades";
  if (registry.find<quorvel::WindowManagerFacade>()) facades += " window_manager";
  if (registry.find<quorvel::DisplayFacade>()) facades += " display";
  if (registry.find<quorvel::UrlOpenerFacade>()) facades += " url_opener";
  if (registry.find<quorvel::FileDialogFacade>()) facades += " file_dialog";
  if (registry.find<quorvel::WindowEffectsFacade>()) facades += " window_effects";
  if (registry.find<quorvel::LaunchFacade>()) facades += " launch";
  if (registry.find<quorvel::TrayFacade>()) facades += " tray";
  if (registry.find<quorvel::AudioPlayerFacade>()) facades += " audio_player";
  note(facades);
  note(std::string("audio plugin after its lookup=") + (libraryMapped(kAudioPlugin) ? "1" : "0"));

  // The handlers are connected before any content is set, so a first frame caused by drawing can't
  // be missed.
  g_signal_connect(view, "first-frame", G_CALLBACK(onFirstFrame), nullptr);
  if (app) g_signal_connect(app, "open", G_CALLBACK(onOpen), nullptr);
  // What the application receives as links, those it was started with included.
  if (auto launch = registry.find<quorvel::LaunchFacade>()) {
    launch->setOpenUrisHandler([](const std::vector<std::string>& links) {
      for (const auto& link : links) note("link [" + link + "]");
    });
  }
  toolkit_view_add_shutdown_callback(view, [view] {
    note(std::string("shutdown content=") + (toolkit_view_get_content(view) ? "1" : "0"));
  });
  note(std::string("entered mapped=") + (windowMapped(view) ? "1" : "0"));
  if (std::getenv("QUORVEL_PROBE_HOLD")) {
    g_timeout_add(20, drawWhenReleased, view);
  } else {
    draw(view);
  }
}
