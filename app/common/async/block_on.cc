/*
 * Runs the default GLib main context until a condition holds, sleeping between events instead of
 * spinning.
 */
#include "app/common/async/block_on.h"

#include <glib.h>

namespace quorvel::detail {

void iterateMainContextUntil(const std::function<bool()>& done) {
  GMainContext* context = g_main_context_default();
  while (!done()) g_main_context_iteration(context, TRUE);
}

}  // namespace quorvel::detail
