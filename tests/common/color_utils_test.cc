#include "app/common/color/color_utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quorvel::testing {
namespace {

// CSS is machine text: a decimal comma locale must not reach it (GTK sets the locale from the
// environment at start).
TEST(ColorUtilsTest, CssColoursUseADecimalPointInEveryLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
    GTEST_SKIP() << "no German locale here";
  const std::string translucent = color::cssColor(0x80FF0000);
  const std::string opaque = color::cssColor(0xFF00FF00);
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(translucent, "rgba(255,0,0,0.502)");
  EXPECT_EQ(opaque, "#00ff00");
}

}  // namespace
}  // namespace quorvel::testing
