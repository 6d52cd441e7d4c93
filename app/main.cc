// Entry of libapp.so; the toolkit view loads this library and calls the entry.
#include <cairo.h>

#include "toolkit/app_entry.h"

namespace {

// A plain first screen until the application's own root is wired here.
void paintFirstScreen(cairo_t* cr, int, int, void*) {
  cairo_set_source_rgb(cr, 0.07, 0.08, 0.10);
  cairo_paint(cr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quorvel_app_entry(
    ToolkitView* view, const char* const* /*arguments*/) {
  toolkit_view_set_content(view, toolkit_paint_area_new(paintFirstScreen, nullptr));
}
