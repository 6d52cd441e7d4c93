#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gmock/gmock.h>
#include <pango/pangocairo.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds `display` for the life of the process when no other test holds it. A test must not see
// another's windows, focus or pointer, so two UI tests never share a display.
bool tryHold(const std::string& display, bool wait) {
  std::string name = "quorvel-ui-test-display";
  for (char c : display) name += (c == ':' || c == '.' || c == '/') ? '-' : c;
  std::string path = std::string(g_get_tmp_dir()) + "/" + name + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    close(fd);
    return false;
  }
  return true;  // the descriptor stays open: the lock goes with the process
}

// scripts/test lists several displays in QUORVEL_TEST_DISPLAYS: take a free one. Otherwise wait
// for $DISPLAY.
void holdADisplay() {
  std::vector<std::string> displays;
  if (const char* list = std::getenv("QUORVEL_TEST_DISPLAYS")) {
    std::istringstream words(list);
    for (std::string word; words >> word;) displays.push_back(word);
  }
  if (displays.empty()) {
    if (const char* display = std::getenv("DISPLAY")) tryHold(display, true);
    return;
  }
  for (;;) {
    for (const std::string& display : displays) {
      if (tryHold(display, false)) {
        setenv("DISPLAY", display.c_str(), 1);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  // Listing the tests needs no display; running them does.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  holdADisplay();
  // Opening the display has failed now and then in full runs (cause not found): try again first.
  bool opened = gtk_init_check(&argc, &argv);
  for (int attempt = 0; !opened && attempt < 10; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    opened = gtk_init_check(&argc, &argv);
  }
  if (!opened) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "UI tests need a display (%s could not be opened): run them through "
                 "scripts/test (xvfb-run)\n", display ? display : "none");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  // The font map loads its configuration on a thread that reads the environment; the fixtures set
  // XDG_* and HOME for every test, so wait for that thread here before any of them runs.
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  g_free(families);
  return RUN_ALL_TESTS();
}
