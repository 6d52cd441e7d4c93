/*
 * Sets an environment variable for this process and, only when it was set here, removes it again
 * from the environment of launched programs.
 */
#include "toolkit/toolkit_gl.h"

#include <gio/gio.h>

namespace quorvel {

namespace {

constexpr char kVariable[] = "GDK_GL";
bool turnedOff = false;

}  // namespace

void turnOffToolkitGl() {
  if (g_getenv(kVariable) != nullptr) return;
  g_setenv(kVariable, "disable", TRUE);
  turnedOff = true;
}

void restoreToolkitGlFor(GAppLaunchContext* context) {
  if (turnedOff && context != nullptr) g_app_launch_context_unsetenv(context, kVariable);
}

}  // namespace quorvel
