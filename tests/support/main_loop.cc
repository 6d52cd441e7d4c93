#include "tests/support/main_loop.h"

#include <glib.h>

namespace quorvel::testing {

bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  GMainContext* context = g_main_context_default();
  const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
  bool timedOut = false;
  // A wake-up source bounds each blocking iteration, so the deadline is checked even when idle.
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done()) {
    if (g_get_monotonic_time() >= deadline) {
      timedOut = true;
      break;
    }
    g_main_context_iteration(context, TRUE);
  }
  g_source_remove(tick);
  return !timedOut;
}

void drainMainLoop() {
  GMainContext* context = g_main_context_default();
  for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
  }
}

}  // namespace quorvel::testing
