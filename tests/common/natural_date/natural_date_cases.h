#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/common/natural_date/natural_date.h"
#include "app/common/time/date_time.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {

// One row: at `now` (local, "YYYY-MM-DD HH:MM"; empty for the table's default) in interface
// `language`, `text` gives `date` ("YYYY-MM-DD HH:MM", empty for none), the cleaned `title` and
// the matched `label` (empty for none).
struct DateCase {
  const char* text;
  const char* date;
  const char* title;
  const char* label;
  const char* language = "en";
  const char* now = "";
};

inline std::ostream& operator<<(std::ostream& out, const DateCase& row) {
  return out << '"' << row.text << "\" [" << row.language << (row.now[0] ? " at " : "") << row.now
             << ']';
}

inline std::string minuteText(const DateTime& value) {
  DateTimeFields f = value.fields();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute);
  return buffer;
}

// Thursday 5 March 2026, 10:00 in Berlin, unless a row says otherwise.
class NaturalDateTable : public ::testing::TestWithParam<DateCase> {
 protected:
  static constexpr const char* kDefaultNow = "2026-03-05 10:00";

  void SetUp() override { zone_.emplace("Europe/Berlin"); }
  void TearDown() override {
    time_.reset();
    zone_.reset();
  }

  ParsedDate parseAt(const char* now, const char* text, const char* language) {
    time_.reset();
    DateTime at = DateTime::parse(std::string(now[0] ? now : kDefaultNow));
    time_.emplace(at.microsecondsSinceEpoch());
    return NaturalDate::parse(text, language);
  }

  void check(const DateCase& row) {
    ParsedDate parsed = parseAt(row.now, row.text, row.language);
    EXPECT_EQ(parsed.date ? minuteText(*parsed.date) : "", row.date);
    EXPECT_EQ(parsed.text, row.title);
    EXPECT_EQ(parsed.label.value_or(""), row.label);
    EXPECT_EQ(parsed.label.has_value(), parsed.date.has_value());
  }

 private:
  std::optional<ZoneGuard> zone_;
  std::optional<ScopedFakeTime> time_;
};

}  // namespace quorvel::testing
