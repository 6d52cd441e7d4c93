// The least a start can cost on this machine: a toolkit application with one window of the host's
// size holding twenty lines of text, and nothing else. The start bench launches it beside
// desktop_host; it writes the moment of its first frame, on the clock the bench reads.
#include <gtk/gtk.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Written with a "." before the fraction whatever the locale, as the bench reads it.
gboolean reportFirstFrame(gpointer) {
  const double now =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  char digits[32];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, now, std::chars_format::fixed, 1);
  const std::string line = "first frame " + std::string(digits, written.ptr) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return G_SOURCE_REMOVE;
}

// After the paint cycle that drew it, as the toolkit view tells its own first frame.
gboolean onDraw(GtkWidget*, cairo_t*, gpointer) {
  static bool reported = false;
  if (!reported) g_idle_add(reportFirstFrame, nullptr);
  reported = true;
  return FALSE;
}

void activate(GtkApplication* application, gpointer) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  for (int i = 0; i < 20; ++i) {
    const std::string text =
        "Task number " + std::to_string(i) + " with a title of ordinary length";
    gtk_box_pack_start(GTK_BOX(lines), gtk_label_new(text.c_str()), FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window), lines);
  g_signal_connect_after(lines, "draw", G_CALLBACK(onDraw), nullptr);
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  // Registered on the session bus as the host is, under a name of its own for each launch.
  const std::string id = "app.quorvel.floor.p" + std::to_string(getpid());
  GtkApplication* application = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
