// Numbers written and read as machine text keep a "." whatever locale the process runs under:
// every case here runs with the whole process on a decimal-comma locale.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/common/color/color_utils.h"
#include "app/common/ical/ical_parser.h"
#include "app/common/json.h"
#include "app/common/text/number_text.h"
#include "app/vurn/binary/frame.h"
#include "tests/support/process_locale.h"

namespace quorvel::testing {
namespace {

// GoogleTest builds a new fixture for each test, so locale_ exists before SetUp runs and lasts
// until the test is over.
class MachineText : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. Where no decimal-comma locale can
    // be set, the tests thus fail visibly instead of passing under a locale that writes a point
    // anyway.
    ASSERT_EQ(locale_.problem(), "");
    // The process really writes a comma now: what printf-family formats would put into the text.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5");
  }

  ScopedProcessLocale locale_;
};

TEST_F(MachineText, NumbersAreWrittenWithAPointAndReadBackEqual) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {{0.38, 3, "0.380"}, {-12.5, 1, "-12.5"},   {1234567.25, 2, "1234567.25"},
               {0, 0, "0"},        {-0.001, 3, "-0.001"}, {1e21, 0, "1000000000000000000000"}};
  for (const auto& c : cases) {
    const std::string text = formatFixedNumber(c.value, c.digits);
    EXPECT_EQ(text, c.text) << c.value;
    // Exact equality holds because each value is written with enough digits to lose nothing; 2.0 /
    // 3 is rounded to "0.667" and is therefore checked for its text alone.
    EXPECT_EQ(parseNumber(text), c.value) << text;
  }
  EXPECT_EQ(formatFixedNumber(2.0 / 3, 3), "0.667");
}

TEST_F(MachineText, OnlyWholeDecimalNumbersAreRead) {
  const std::pair<const char*, double> numbers[] = {
      {"+3", 3}, {"1e3", 1000}, {".5", 0.5}, {"-0.25", -0.25}, {"48.1", 48.1}};
  for (const auto& [text, value] : numbers) EXPECT_EQ(parseNumber(text), value) << text;
  // The whole text must be a plain decimal number. Leading blanks, "inf", "-nan" and "0x10" are
  // refused here although strtod would take them.
  for (const char* text :
       {"0,5", "1.234,5", "", "+", "-", " 1", "1 ", "inf", "-nan", "1e", "+-1", "0x10"}) {
    EXPECT_EQ(parseNumber(text), std::nullopt) << text;
  }
}

TEST_F(MachineText, CssColoursKeepAPointInTheirAlpha) {
  EXPECT_EQ(color::cssColor(color::withAlpha(0xFF336699, 0.38)), "rgba(51,102,153,0.380)");
  // The highest byte is the alpha: 0x80 is 128, and 128 / 255 gives 0.502 with three digits. A
  // fully opaque colour takes the shorter # form instead.
  EXPECT_EQ(color::cssColor(0x80000000), "rgba(0,0,0,0.502)");
  EXPECT_EQ(color::cssColor(0xFF336699), "#336699");
}

TEST_F(MachineText, ICalendarGeoValuesAreReadAsNumbers) {
  const auto parse = [](const std::string& geo) {
    return parseIcal(prepareIcalText(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nGEO:" + geo +
        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
  };
  EXPECT_NO_THROW(parse("37.386013;-122.082932"));
  // Blanks around either coordinate are accepted here, although parseNumber refuses them in a text
  // of its own.
  EXPECT_NO_THROW(parse(" +48.1 ; 11 "));
  // A comma is a separator in iCalendar, never a decimal sign.
  try {
    // The failure after this call is reached only if nothing is thrown; the catch block then
    // compares the message, which EXPECT_THROW alone would not do.
    parse("37,386013;-122,082932");
    ADD_FAILURE() << "a GEO value with decimal commas was taken";
  } catch (const IcalParseError& error) {
    EXPECT_STREQ(error.what(), "Invalid GEO value.");
  }
}

TEST_F(MachineText, JsonNumbersReadBackEqual) {
  OrderedJson value = {{"ratio", 0.38}, {"big", 1234567.25}, {"small", -1e-7}};
  const std::string text = dumpJson(value);
  // The keys stand in the order they were added, not sorted, so the exact text can be compared.
  EXPECT_EQ(text, R"({"ratio":0.38,"big":1234567.25,"small":-1e-07})");
  const auto parsed = tryParseJson(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, value);
}

TEST_F(MachineText, StoreFramesShowDoublesWithAPoint) {
  // Six decimals are what std::to_string gives for a double, and that function would write
  // "0,500000" under this locale.
  EXPECT_EQ(vurn::Frame::put(vurn::Key("k"), vurn::Value(0.5)).toString(),
            "Frame(key: k, value: 0.500000, length: null, offset: -1)");
}

}  // namespace
}  // namespace quorvel::testing
