#include "toolkit/toolkit_gl.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::testing {
namespace {

// What a program started with this context would find in its environment.
std::optional<std::string> childSees(const char* name) {
  GAppLaunchContext* context = g_app_launch_context_new();
  restoreToolkitGlFor(context);
  char** environment = g_app_launch_context_get_environment(context);
  const char* value = g_environ_getenv(environment, name);
  std::optional<std::string> seen = value ? std::optional<std::string>(value) : std::nullopt;
  g_strfreev(environment);
  g_object_unref(context);
  return seen;
}

TEST(ToolkitGl, OffForThisProcessOnlyAndNeverOverTheUsersOwnSetting) {
  // The user's own setting stands, here and in what is started from here.
  g_setenv("GDK_GL", "always", TRUE);
  turnOffToolkitGl();
  EXPECT_STREQ(g_getenv("GDK_GL"), "always");
  EXPECT_EQ(childSees("GDK_GL"), "always");

  g_unsetenv("GDK_GL");
  turnOffToolkitGl();
  EXPECT_STREQ(g_getenv("GDK_GL"), "disable");
  EXPECT_EQ(childSees("GDK_GL"), std::nullopt);
  g_unsetenv("GDK_GL");
}

}  // namespace
}  // namespace quorvel::testing
