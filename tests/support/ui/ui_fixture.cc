#include "tests/support/ui/ui_fixture.h"

#include <cairomm/cairomm.h>
#include <gdk/gdk.h>

#include "app/ui/components/common/accessibility.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {

void UiTest::TearDown() {
  pumpEvents();
  TempDirTest::TearDown();
}

bool UiTest::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return runMainLoopUntil(done, timeout);
}

void UiTest::pumpEvents() {
  gdk_display_sync(gdk_display_get_default());
  drainMainLoop();
}

bool UiTest::showAndWait(Gtk::Window& window) {
  window.show_all();
  return waitUntil([&] { return window.get_mapped(); });
}

Gtk::Button* findButtonNamed(Gtk::Widget& root, const std::string& name) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
    if (button->is_visible() && ui::accessibleName(*button) == name) return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Button* found = findButtonNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Label* findLabelShowing(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text)
    return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Label* found = findLabelShowing(*child, text)) return found;
    }
  }
  return nullptr;
}

int lineHeight(Gtk::Label* label) {
  if (!label || label->get_layout()->get_line_count() == 0) return 0;
  Pango::Rectangle ink, logical;
  label->get_layout()->get_line(0)->get_pixel_extents(ink, logical);
  return logical.get_height();
}

std::string drawnPixels(Gtk::Widget& widget) {
  // A widget waiting to be laid out again draws nothing.
  if (auto* window = dynamic_cast<Gtk::Container*>(widget.get_toplevel())) window->check_resize();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  gtk_widget_draw(widget.gobj(), Cairo::Context::create(surface)->cobj());
  surface->flush();
  const auto* data = reinterpret_cast<const char*>(surface->get_data());
  return std::string(data, static_cast<size_t>(surface->get_stride() * surface->get_height()));
}

}  // namespace quorvel::testing
