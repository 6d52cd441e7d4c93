#include "app/common/color/color_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_locale.h"

namespace quorvel::testing {
namespace {

// CSS is machine text: a decimal comma locale must not reach it (GTK sets the locale from the
// environment at start).
TEST(ColorUtilsTest, CssColoursUseADecimalPointInEveryLocale) {
  ScopedProcessLocale locale;
  ASSERT_EQ(locale.problem(), "");
  EXPECT_EQ(color::cssColor(0x80FF0000), "rgba(255,0,0,0.502)");
  EXPECT_EQ(color::cssColor(0xFF00FF00), "#00ff00");
}

}  // namespace
}  // namespace quorvel::testing
