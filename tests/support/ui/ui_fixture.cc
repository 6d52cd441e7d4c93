#include "tests/support/ui/ui_fixture.h"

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

}  // namespace quorvel::testing
