#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gmock/gmock.h>
#include <pango/pangocairo.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  // Listing the tests needs no display; running them does.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "UI tests need a display: run them through scripts/test (xvfb-run)\n");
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
