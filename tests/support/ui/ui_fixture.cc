#include "tests/support/ui/ui_fixture.h"

#include <gdk/gdk.h>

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

}  // namespace quorvel::testing
