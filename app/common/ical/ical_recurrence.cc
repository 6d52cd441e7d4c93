/*
 * Expands a recurrence rule into the start times that fall in a window. Rule parses the text and
 * computes the occurrences of one period, a year, month, week, day or hour counted from DTSTART;
 * Walk decides which periods to visit and what to keep. It goes forward from shortly before a
 * pivot, then backward from there, both drawing on one step budget. Days are worked out in local
 * time and become instants through DTSTART's own conversion, which Walk then compares with the
 * window, UNTIL and COUNT. An empty optional means the rule is refused; an empty list means no
 * occurrences.
 */
#include "app/common/ical/ical_recurrence.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

#include "app/common/ical/ical_text.h"
#include "app/common/time/civil.h"
#include "app/common/time/time_zone.h"

namespace quorvel {
namespace {

using civil::daysFromCivil;
using civil::floorDiv;
using civil::floorMod;
using civil::weekdayFromDays;

constexpr int64_t kDay = 86'400;
constexpr int64_t kTwoDays = 2 * kDay;

enum class Freq { kHourly, kDaily, kWeekly, kMonthly, kYearly };

// Weekdays run from 1 for Monday to 7 for Sunday. An ordinal of 2 is the second such day of the
// month or year, -1 the last.
struct ByDay {
  int weekday = 1;
  int ordinal = 0;  // 0: none
};

// The first local day of a period, as days since the epoch; the hour matters for hourly rules and
// is 0 for others.
struct Period {
  int64_t days = 0;
  int hour = 0;
};

int64_t daysInMonth(int64_t year, int month) {
  // December is answered directly, as month + 1 would be 13.
  return month == 12 ? 31 : daysFromCivil(year, month + 1, 1) - daysFromCivil(year, month, 1);
}
int64_t daysInYear(int64_t year) {
  return daysFromCivil(year + 1, 1, 1) - daysFromCivil(year, 1, 1);
}

std::optional<int> weekdayCode(std::string_view code) {
  static constexpr std::array<std::string_view, 7> kCodes = {"MO", "TU", "WE", "TH",
                                                             "FR", "SA", "SU"};
  for (size_t i = 0; i < kCodes.size(); ++i) {
    if (code == kCodes[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

template <typename Fn>
void splitEach(std::string_view text, char separator, Fn&& fn) {
  size_t at = 0;
  while (true) {
    size_t next = text.find(separator, at);
    if (next == std::string_view::npos) next = text.size();
    fn(text.substr(at, next - at));
    if (next == text.size()) break;
    at = next + 1;
  }
}

// A list of bounded integers; false refuses the rule.
bool readList(const std::map<std::string, std::string>& parts, const char* name, int low, int high,
              bool allowNegative, std::vector<int>& out) {
  auto it = parts.find(name);
  // A list that is absent or blank sets no limit and does not refuse the rule; one bad entry in a
  // list does.
  if (it == parts.end() || ical::trimAscii(it->second).empty()) return true;
  bool ok = true;
  splitEach(it->second, ',', [&](std::string_view entry) {
    if (!ok) return;
    const auto value = ical::parseInteger(ical::trimAscii(entry));
    if (!value) {
      ok = false;
      return;
    }
    const int64_t v = *value;
    // The range is tested on 64 bits before the value is narrowed to int. For BYMONTHDAY it takes
    // 1 to 31 and -31 to -1.
    const bool inRange = (v >= low && v <= high) || (allowNegative && v >= -high && v <= -1);
    if (!inRange || (allowNegative && v == 0)) {
      ok = false;
      return;
    }
    if (std::find(out.begin(), out.end(), static_cast<int>(v)) == out.end()) {
      out.push_back(static_cast<int>(v));
    }
  });
  return ok;
}

// Holds a parsed rule along with caches and scratch lists that occurrencesIn fills, so a call on
// it changes it even though the rule stays the same. The start fields are DTSTART's local date and
// time, which supply whatever the rule leaves out.
class Rule {
 public:
  Freq freq = Freq::kDaily;
  int64_t interval = 1;
  std::optional<int64_t> count;
  std::optional<int64_t> until;
  int weekStart = 1;
  std::vector<ByDay> byDay;
  std::vector<int> byMonthDay, byYearDay, byMonth, byHour, byMinute, bySetPos;
  IcalTime dtstart;
  int64_t startDays = 0;
  int64_t startYear = 0;
  int startMonth = 1, startDay = 1, startWeekday = 1, startHour = 0, startMinute = 0,
      startSecond = 0;

  static std::optional<Rule> parse(std::string_view text, const IcalTime& dtstart) {
    std::map<std::string, std::string> parts;
    splitEach(ical::trimAscii(text), ';', [&](std::string_view part) {
      const size_t eq = part.find('=');
      if (eq == std::string_view::npos || eq == 0) return;
      // A part that appears twice keeps its last value; one without "=" or without a name is
      // skipped.
      parts[ical::upperAscii(ical::trimAscii(part.substr(0, eq)))] =
          ical::upperAscii(ical::trimAscii(part.substr(eq + 1)));
    });
    Rule rule;
    rule.setStart(dtstart);
    const auto freq = parts.find("FREQ");
    if (freq == parts.end()) return std::nullopt;
    // The number is the largest INTERVAL accepted, a span of about a thousand years for each
    // frequency: 12,000 months or 366,000 days. Frequencies not in this table refuse the rule.
    static const std::map<std::string, std::pair<Freq, int64_t>> kFreqs = {
        {"HOURLY", {Freq::kHourly, 8'784'000}},
        {"DAILY", {Freq::kDaily, 366'000}},
        {"WEEKLY", {Freq::kWeekly, 53'000}},
        {"MONTHLY", {Freq::kMonthly, 12'000}},
        {"YEARLY", {Freq::kYearly, 1'000}}};
    const auto known = kFreqs.find(freq->second);
    if (known == kFreqs.end()) return std::nullopt;
    rule.freq = known->second.first;
    // These parts are not expanded here, and passing over them would give wrong dates, so the rule
    // is refused.
    if (parts.count("BYSECOND") != 0 || parts.count("BYWEEKNO") != 0) return std::nullopt;
    if (auto it = parts.find("INTERVAL"); it != parts.end()) {
      // An INTERVAL that is not a number reads as 1, while 0 or a negative one is refused below.
      rule.interval = ical::parseInteger(it->second).value_or(1);
    }
    if (rule.interval < 1 || rule.interval > known->second.second) return std::nullopt;
    if (auto it = parts.find("COUNT"); it != parts.end())
      rule.count = ical::parseInteger(it->second);
    if (auto it = parts.find("UNTIL"); it != parts.end()) {
      rule.until = parseUntil(it->second, dtstart);
      // Without its UNTIL the rule would run on past its intended end, so an unreadable one
      // refuses it.
      if (!rule.until) return std::nullopt;
    }
    if (auto it = parts.find("WKST"); it != parts.end()) {
      const auto day = weekdayCode(it->second);
      if (!day) return std::nullopt;
      rule.weekStart = *day;
    }
    if (auto it = parts.find("BYDAY"); it != parts.end()) {
      bool ok = true;
      splitEach(it->second, ',', [&](std::string_view entry) {
        entry = ical::trimAscii(entry);
        if (!ok || entry.empty()) return;
        if (entry.size() < 2) {
          ok = false;
          return;
        }
        // The weekday is the last two characters and the ordinal whatever stands before: "-1FR"
        // splits into "-1" and "FR".
        const auto day = weekdayCode(entry.substr(entry.size() - 2));
        if (!day) {
          ok = false;
          return;
        }
        int ordinal = 0;
        if (entry.size() > 2) {
          const auto value = ical::parseInteger(entry.substr(0, entry.size() - 2));
          if (!value || *value == 0 || *value > 53 || *value < -53) {
            ok = false;
            return;
          }
          ordinal = static_cast<int>(*value);
        }
        for (const ByDay& known : rule.byDay) {
          if (known.weekday == *day && known.ordinal == ordinal) return;
        }
        rule.byDay.push_back({*day, ordinal});
      });
      if (!ok) return std::nullopt;
    }
    if (!readList(parts, "BYMONTHDAY", 1, 31, true, rule.byMonthDay) ||
        !readList(parts, "BYYEARDAY", 1, 366, true, rule.byYearDay) ||
        !readList(parts, "BYMONTH", 1, 12, false, rule.byMonth) ||
        !readList(parts, "BYHOUR", 0, 23, false, rule.byHour) ||
        !readList(parts, "BYMINUTE", 0, 59, false, rule.byMinute) ||
        !readList(parts, "BYSETPOS", 1, 366, true, rule.bySetPos)) {
      return std::nullopt;
    }
    // occurrencesIn searches byHour by halving, which needs it in order. byMonth keeps the rule's
    // order and is searched from the front.
    std::sort(rule.byHour.begin(), rule.byHour.end());
    std::sort(rule.byMinute.begin(), rule.byMinute.end());
    // Shifted by 366 so that negative days have a slot too: -366 goes to 0, -1 to 365, 1 to 367
    // and 366 to 732, the last of the 733.
    for (int v : rule.byYearDay) rule.yearDaySet_[static_cast<size_t>(v + 366)] = true;
    return rule;
  }

  // Index 0 is the period that holds DTSTART, and each further index moves on by interval units.
  // The result may lie before DTSTART, as period 0 starts at its own beginning.
  Period period(int64_t index) const {
    const int64_t n = index * interval;
    switch (freq) {
      case Freq::kYearly:
        return {daysFromCivil(startYear + n, 1, 1), 0};
      case Freq::kMonthly: {
        // Months are counted through from year 0. A November start with n = 3 gives 10 + 3 = 13
        // past the start year's January, which is index 1 of the next year: February.
        const int64_t month = startYear * 12 + (startMonth - 1) + n;
        return {daysFromCivil(floorDiv(month, 12), floorMod(month, 12) + 1, 1), 0};
      }
      case Freq::kWeekly:
        // Goes back to the first day of the week. A Wednesday start (3) goes back 2 days for a
        // Monday week start, or (3 - 7 + 7) % 7 = 3 days for a Sunday one.
        return {startDays - (startWeekday - weekStart + 7) % 7 + 7 * n, 0};
      case Freq::kDaily:
        return {startDays + n, 0};
      case Freq::kHourly: {
        // Counts local hours: a start at hour 22 with n = 5 gives 27, hour 3 of the next day.
        const int64_t hours = startDays * 24 + startHour + n;
        return {floorDiv(hours, 24), static_cast<int>(floorMod(hours, 24))};
      }
    }
    return {};
  }

  int64_t at(int64_t days, int64_t hour, int64_t minute, int64_t second) const {
    return dtstart.instantOf(days * kDay + hour * 3600 + minute * 60 + second);
  }
  int64_t periodInstant(const Period& p) const { return at(p.days, p.hour, 0, 0); }

  // False: the period needs too many candidate times.
  bool occurrencesIn(const Period& p, int64_t& budget, std::vector<int64_t>& out) {
    out.clear();
    dates_.clear();
    daysIn(p, dates_);
    if (dates_.empty()) return true;
    hours_.clear();
    if (freq == Freq::kHourly) {
      // An hourly period is a single hour, so BYHOUR filters it; for longer periods BYHOUR adds
      // times to each day.
      if (!byHour.empty() && !std::binary_search(byHour.begin(), byHour.end(), p.hour)) return true;
      hours_.push_back(p.hour);
    } else if (byHour.empty()) {
      hours_.push_back(startHour);
    } else {
      hours_ = byHour;
    }
    const std::vector<int> ownMinute{startMinute};
    const std::vector<int>& minutes = byMinute.empty() ? ownMinute : byMinute;
    // Checked before any time is built, so a dense rule costs nothing: 7 days with 24 hours and 60
    // minutes would be 10,080 times.
    const size_t combinations = dates_.size() * hours_.size() * minutes.size();
    if (combinations > IcalRecurrence::kMaxCandidatesPerPeriod) return false;
    budget -= static_cast<int64_t>(combinations);
    // Leaves the list empty without refusing the rule. The budget is now negative, which Walk
    // checks before it goes on.
    if (budget < 0) return true;
    for (int64_t date : dates_) {
      for (int hour : hours_) {
        for (int minute : minutes) out.push_back(at(date, hour, minute, startSecond));
      }
    }
    std::sort(out.begin(), out.end());
    // BYSETPOS counts positions among distinct instants, so sorting and removing duplicates has to
    // come before it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (!bySetPos.empty()) {
      std::vector<int64_t> picked;
      const auto size = static_cast<int64_t>(out.size());
      for (int pos : bySetPos) {
        // With 5 times, 2 picks index 1 and -1 picks index 4; 6 and -6 fall outside and pick
        // nothing.
        const int64_t index = pos > 0 ? pos - 1 : size + pos;
        if (index >= 0 && index < size) picked.push_back(out[static_cast<size_t>(index)]);
      }
      std::sort(picked.begin(), picked.end());
      picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
      out = std::move(picked);
    }
    return true;
  }

 private:
  void setStart(const IcalTime& start) {
    dtstart = start;
    const int64_t local = start.seconds + start.offset();
    // Floor division keeps times before the epoch right: second -1 is day -1 at second 86,399,
    // where plain division would give day 0.
    startDays = floorDiv(local, kDay);
    const int64_t secondOfDay = floorMod(local, kDay);
    const civil::Date date = civil::civilFromDays(startDays);
    startYear = date.year;
    startMonth = date.month;
    startDay = date.day;
    startWeekday = weekdayFromDays(startDays);
    startHour = static_cast<int>(secondOfDay / 3600);
    startMinute = static_cast<int>(secondOfDay / 60 % 60);
    startSecond = static_cast<int>(secondOfDay % 60);
  }

  static std::optional<int64_t> parseUntil(std::string_view value, const IcalTime& dtstart) {
    const auto text = ical::parseIcalDateText(ical::trimAscii(value));
    if (!text) return std::nullopt;
    const int64_t days = daysFromCivil(text->year, text->month, text->day);
    const bool zoned = dtstart.kind == IcalTime::Kind::kZoned;
    if (!text->hasTime) {
      // A date without a time includes that whole day: the limit is its last second in DTSTART's
      // zone, or in local time when DTSTART has none.
      const int64_t local = days * kDay + kDay - 1;
      return zoned ? dtstart.zone->utcFromLocal(local) : localToUtcSeconds(local);
    }
    const int64_t local = days * kDay + text->hour * 3600 + text->minute * 60 + text->second;
    if (text->isUtc) return local - text->offsetSeconds;
    return zoned ? dtstart.zone->utcFromLocal(local) : localToUtcSeconds(local);
  }

  bool isYearDay(int64_t days) const {
    if (byYearDay.empty()) return true;
    const civil::Date date = civil::civilFromDays(days);
    const int64_t d = days - daysFromCivil(date.year, 1, 1) + 1;
    // The same day counted from the year's end: day 365 of a 365-day year gives 365 - 365 - 1 =
    // -1, and day 1 gives -365. Either form may be in the set.
    const int64_t negative = d - daysInYear(date.year) - 1;
    return yearDaySet_[static_cast<size_t>(d + 366)] ||
           (negative >= -366 && yearDaySet_[static_cast<size_t>(negative + 366)]);
  }

  const std::vector<int>& resolvedMonthDays(int64_t year, int month) {
    // The factor 16 leaves room for the month beside the year. References into an unordered_map
    // survive later insertions, so callers can hold a result while other months are added.
    auto [it, added] = monthDays_.try_emplace(year * 16 + month);
    if (added) {
      const int64_t length = daysInMonth(year, month);
      for (int v : byMonthDay) {
        // In a 30-day month -1 gives day 30. Both 31 and -31, which gives 0, fall outside and are
        // dropped, not moved to a near day.
        const int64_t day = v >= 1 ? v : length + 1 + v;
        if (day >= 1 && day <= length) it->second.push_back(static_cast<int>(day));
      }
      std::sort(it->second.begin(), it->second.end());
      it->second.erase(std::unique(it->second.begin(), it->second.end()), it->second.end());
    }
    return it->second;
  }

  // BYDAY dates of one month, or of the whole year for month 0.
  const std::vector<int64_t>& byDayIn(int64_t year, int month) {
    auto [it, added] = byDayDates_.try_emplace(year * 16 + month);
    if (added) {
      const int64_t first = daysFromCivil(year, month == 0 ? 1 : month, 1);
      const int64_t length = month == 0 ? daysInYear(year) : daysInMonth(year, month);
      const int firstWeekday = weekdayFromDays(first);
      std::vector<int64_t>& out = it->second;
      for (const ByDay& entry : byDay) {
        // f is how many days after the first of the span this weekday comes, and c how often it
        // occurs. In a 30-day month starting on Wednesday, Friday has f = 2 and c = 34 / 7 = 4:
        // days 3, 10, 17 and 24. Ordinal -1 takes 2 + 7 * 3 = 23 days after the first, day 24;
        // ordinal 5 gives none.
        const int64_t f = (entry.weekday - firstWeekday + 7) % 7;
        const int64_t c = (length - f + 6) / 7;
        if (entry.ordinal == 0) {
          for (int64_t k = 0; k < c; ++k) out.push_back(first + f + 7 * k);
        } else if (entry.ordinal > 0 && entry.ordinal <= c) {
          out.push_back(first + f + 7 * (entry.ordinal - 1));
        } else if (entry.ordinal < 0 && c + entry.ordinal >= 0) {
          out.push_back(first + f + 7 * (c + entry.ordinal));
        }
      }
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return it->second;
  }

  bool byDayAllows(int64_t days, int64_t year, int month) {
    // Within a week, a day or an hour there is nothing for an ordinal to count in, so the weekday
    // alone decides.
    if (freq == Freq::kHourly || freq == Freq::kDaily || freq == Freq::kWeekly) {
      const int weekday = weekdayFromDays(days);
      return std::any_of(byDay.begin(), byDay.end(),
                         [&](const ByDay& entry) { return entry.weekday == weekday; });
    }
    const auto& dates =
        freq == Freq::kMonthly || !byMonth.empty() ? byDayIn(year, month) : byDayIn(year, 0);
    return std::binary_search(dates.begin(), dates.end(), days);
  }

  // The flags switch off a check that the caller has already made while choosing candidates.
  bool passesLimits(int64_t days, bool weekday = true, bool yearDay = true) {
    const civil::Date date = civil::civilFromDays(days);
    if (!byMonth.empty() &&
        std::find(byMonth.begin(), byMonth.end(), date.month) == byMonth.end()) {
      return false;
    }
    if (!byMonthDay.empty()) {
      const auto& resolved = resolvedMonthDays(date.year, date.month);
      if (!std::binary_search(resolved.begin(), resolved.end(), date.day)) return false;
    }
    if (yearDay && !isYearDay(days)) return false;
    if (weekday && !byDay.empty() && !byDayAllows(days, date.year, date.month)) return false;
    return true;
  }

  void daysOfMonth(int64_t year, int month, std::vector<int64_t>& out) {
    const int64_t first = daysFromCivil(year, month, 1);
    if (!byMonthDay.empty()) {
      for (int day : resolvedMonthDays(year, month)) {
        const int64_t date = first + day - 1;
        if (byDay.empty() || byDayAllows(date, year, month)) out.push_back(date);
      }
    } else if (!byDay.empty()) {
      const auto& dates = byDayIn(year, month);
      out.insert(out.end(), dates.begin(), dates.end());
    } else if (byYearDay.empty()) {
      // A month without the start day has no occurrence: a start on day 31 skips the 30-day
      // months.
      if (startDay <= daysInMonth(year, month)) out.push_back(first + startDay - 1);
    } else {
      // BYYEARDAY alone offers all days of the month here; the monthly branch of daysIn then
      // removes those that do not match.
      const int64_t length = daysInMonth(year, month);
      for (int64_t d = 0; d < length; ++d) out.push_back(first + d);
    }
  }

  void daysIn(const Period& p, std::vector<int64_t>& out) {
    const civil::Date date = civil::civilFromDays(p.days);
    switch (freq) {
      case Freq::kYearly: {
        if (!byYearDay.empty()) {
          const int64_t first = daysFromCivil(date.year, 1, 1);
          const int64_t length = daysInYear(date.year);
          std::vector<int64_t> days;
          for (int v : byYearDay) {
            const int64_t d = v >= 1 ? v : length + 1 + v;
            // Day 366 of a 365-day year gives no date.
            if (d >= 1 && d <= length) days.push_back(first + d - 1);
          }
          std::sort(days.begin(), days.end());
          days.erase(std::unique(days.begin(), days.end()), days.end());
          for (int64_t d : days) {
            if (passesLimits(d, true, false)) out.push_back(d);
          }
        } else if (byMonth.empty()) {
          if (!byMonthDay.empty()) {
            for (int month = 1; month <= 12; ++month) daysOfMonth(date.year, month, out);
          } else if (!byDay.empty()) {
            const auto& dates = byDayIn(date.year, 0);
            out.insert(out.end(), dates.begin(), dates.end());
          } else if (startDay <= daysInMonth(date.year, startMonth)) {
            out.push_back(daysFromCivil(date.year, startMonth, startDay));
          }
        } else {
          std::vector<int> months = byMonth;
          std::sort(months.begin(), months.end());
          for (int month : months) daysOfMonth(date.year, month, out);
        }
        return;
      }
      case Freq::kMonthly: {
        if (!byMonth.empty() &&
            std::find(byMonth.begin(), byMonth.end(), date.month) == byMonth.end()) {
          return;
        }
        const size_t from = out.size();
        daysOfMonth(date.year, date.month, out);
        if (!byYearDay.empty()) {
          out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                                   [&](int64_t d) { return !isYearDay(d); }),
                    out.end());
        }
        return;
      }
      case Freq::kWeekly: {
        // Indexed by weekday 1 to 7; slot 0 stays unused.
        std::array<bool, 8> weekdays{};
        if (!byDay.empty()) {
          for (const ByDay& entry : byDay) weekdays[static_cast<size_t>(entry.weekday)] = true;
        } else if (!byMonthDay.empty() || !byYearDay.empty()) {
          // When month days or year days choose the dates, the start's weekday must not narrow
          // them further; passesLimits applies those lists to all seven days.
          weekdays.fill(true);
        } else {
          weekdays[static_cast<size_t>(startWeekday)] = true;
        }
        for (int64_t d = p.days; d < p.days + 7; ++d) {
          if (weekdays[static_cast<size_t>(weekdayFromDays(d))] && passesLimits(d, false, true)) {
            out.push_back(d);
          }
        }
        return;
      }
      case Freq::kDaily:
      case Freq::kHourly:
        if (passesLimits(p.days)) out.push_back(p.days);
        return;
    }
  }

  std::array<bool, 733> yearDaySet_{};
  std::unordered_map<int64_t, std::vector<int>> monthDays_;
  std::unordered_map<int64_t, std::vector<int64_t>> byDayDates_;
  std::vector<int64_t> dates_;
  std::vector<int> hours_;
};

// Collects occurrences from start_ up to but not including end_. Those before pivot_ go to before_
// and the others to after_, both in ascending order, so that a limited result can be taken from
// around the pivot.
class Walk {
 public:
  Walk(Rule& rule, int64_t windowStart, int64_t windowEnd, std::optional<int64_t> around)
      : rule_(rule), start_(windowStart), end_(windowEnd), last_(rule.dtstart.seconds) {
    // std::clamp needs a low bound no higher than the high one, hence the max for a window that
    // ends before it starts.
    pivot_ =
        around ? std::clamp(*around, windowStart, std::max(windowStart, windowEnd)) : windowStart;
  }

  bool stepsRanOut() const { return stepsRanOut_; }

  std::optional<std::vector<int64_t>> run() {
    if (rule_.until && rule_.dtstart.seconds > *rule_.until) return std::vector<int64_t>{};
    const int64_t first = firstPeriodIndex();
    if (!forward(first)) return std::nullopt;
    // From period 0 the forward walk has already seen everything since DTSTART.
    if (first > 0 && !backward(first)) return std::nullopt;
    const size_t b = before_.size();
    // Later occurrences fill the result first, but leave room for up to 500 earlier ones. With 300
    // in before_, after_ may take the maximum less 300. Whatever room after_ does not use goes
    // back to the latest entries of before_.
    const size_t c =
        std::min(after_.size(), IcalRecurrence::kMaxOccurrences - std::min<size_t>(b, 500));
    const size_t fromBefore = std::min(b, IcalRecurrence::kMaxOccurrences - c);
    std::vector<int64_t> out(before_.end() - static_cast<std::ptrdiff_t>(fromBefore),
                             before_.end());
    out.insert(out.end(), after_.begin(), after_.begin() + static_cast<std::ptrdiff_t>(c));
    return out;
  }

 private:
  // False ends the forward walk. That is right because times arrive in ascending order: once one
  // passes UNTIL, COUNT or the window's end, the later ones do too.
  bool accept(int64_t time) {
    if (rule_.until && time > *rule_.until) return false;
    if (rule_.count && accepted_ >= *rule_.count) return false;
    if (time >= end_) return false;
    // Counted before the window test, since occurrences ahead of the window use up COUNT as well.
    ++accepted_;
    last_ = time;
    if (time < start_) return true;
    if (time < pivot_) {
      before_.push_back(time);
      // The oldest goes first, as those nearest the pivot are wanted.
      if (before_.size() > IcalRecurrence::kMaxOccurrences) before_.pop_front();
      return true;
    }
    after_.push_back(time);
    return after_.size() < IcalRecurrence::kMaxOccurrences;
  }

  int64_t firstPeriodIndex() {
    // COUNT can be applied just by counting from the very first occurrence, so no period may be
    // skipped.
    if (rule_.count) return 0;
    // The two days of slack cover differences between local dates and instants near a period's
    // edge.
    const int64_t t = pivot_ - kTwoDays;
    if (t <= rule_.dtstart.seconds) return 0;
    const int64_t local = t + rule_.dtstart.offsetAt(t);
    const civil::Date date = civil::civilFromDays(floorDiv(local, kDay));
    const int64_t sinceFirst = t - rule_.periodInstant(rule_.period(0));
    int64_t raw = 0;
    switch (rule_.freq) {
      case Freq::kYearly:
        raw = (date.year - rule_.startYear) / rule_.interval;
        break;
      case Freq::kMonthly:
        raw = ((date.year - rule_.startYear) * 12 + date.month - rule_.startMonth) / rule_.interval;
        break;
      case Freq::kWeekly:
        raw = sinceFirst / kDay / (7 * rule_.interval);
        break;
      case Freq::kDaily:
        raw = sinceFirst / kDay / rule_.interval;
        break;
      case Freq::kHourly:
        raw = sinceFirst / 3600 / rule_.interval;
        break;
    }
    // One more period back, in case the estimate is too late. A daily rule with interval 3 and t
    // 10 days after the start gives 10 / 3 = 3, so the walk begins at index 2.
    return std::max<int64_t>(raw - 1, 0);
  }

  bool forward(int64_t first) {
    // DTSTART is an occurrence even when the rule's own days miss it, and it counts toward COUNT.
    // A walk that begins later leaves it to backward().
    if (first == 0 && !accept(rule_.dtstart.seconds)) return true;
    for (int64_t i = first;; ++i) {
      // Each period costs a step even if it is empty, so a rule that matches no date still comes
      // to an end.
      if (--budget_ < 0) {
        stepsRanOut_ = true;
        return true;
      }
      const Period p = rule_.period(i);
      const int64_t periodStart = rule_.periodInstant(p);
      if (periodStart >= end_) return true;
      if (rule_.until && periodStart > *rule_.until) return true;
      if (!rule_.occurrencesIn(p, budget_, times_)) return false;
      for (int64_t time : times_) {
        // Drops times of the first period before DTSTART, and DTSTART itself, which was accepted
        // above.
        if (time > last_ && !accept(time)) return true;
      }
    }
  }

  bool backward(int64_t first) {
    // The number of earlier occurrences still wanted: the room that after_ leaves, but at least
    // 500, less what the forward walk has put in before_.
    const int64_t target = std::max<int64_t>(static_cast<int64_t>(IcalRecurrence::kMaxOccurrences) -
                                                 static_cast<int64_t>(after_.size()),
                                             500) -
                           static_cast<int64_t>(before_.size());
    if (target <= 0 || pivot_ <= start_) return true;
    // Everything collected must be earlier than this. It starts at the oldest time already held,
    // so the two walks cannot give the same occurrence twice.
    int64_t bound = before_.empty() ? pivot_ : before_.front();
    std::vector<int64_t> collected;
    bool stopped = false;
    for (int64_t n = first - 1; n >= 0 && !stopped; --n) {
      if (--budget_ < 0) {
        stepsRanOut_ = true;
        stopped = true;
        break;
      }
      // Period n ends about where n + 1 begins. If that lies more than two days before the window,
      // this period and all before it have nothing to give.
      if (rule_.periodInstant(rule_.period(n + 1)) + kTwoDays < start_) {
        stopped = true;
        break;
      }
      const Period p = rule_.period(n);
      if (rule_.until && rule_.periodInstant(p) > *rule_.until) continue;
      if (!rule_.occurrencesIn(p, budget_, times_)) return false;
      for (auto it = times_.rbegin(); it != times_.rend(); ++it) {
        const int64_t time = *it;
        if (time >= bound || (rule_.until && time > *rule_.until)) continue;
        // DTSTART is left for the step after the loop, which adds it even if the rule's days miss
        // it.
        if (time <= rule_.dtstart.seconds) break;
        if (time < start_) {
          stopped = true;
          break;
        }
        collected.push_back(time);
        bound = time;
        if (static_cast<int64_t>(collected.size()) >= target) {
          stopped = true;
          break;
        }
      }
    }
    // Reached the beginning without filling the target or leaving the window, so DTSTART itself is
    // the oldest occurrence to add.
    if (!stopped && budget_ >= 0 && rule_.dtstart.seconds < bound &&
        rule_.dtstart.seconds >= start_) {
      collected.push_back(rule_.dtstart.seconds);
    }
    // collected runs from newest to oldest; inserting it reversed keeps before_ ascending.
    before_.insert(before_.begin(), collected.rbegin(), collected.rend());
    return true;
  }

  // Refers to the caller's rule, which must outlive the walk. It is not const because
  // occurrencesIn fills the rule's caches.
  Rule& rule_;
  int64_t start_;
  int64_t end_;
  int64_t pivot_ = 0;
  int64_t budget_ = IcalRecurrence::kBudget;
  bool stepsRanOut_ = false;
  int64_t accepted_ = 0;
  int64_t last_;
  std::deque<int64_t> before_;
  std::vector<int64_t> after_;
  std::vector<int64_t> times_;
};

}  // namespace

// A rule that cannot be parsed, or that has too many times in one period, gives no value and
// leaves outcome untouched.
std::optional<std::vector<IcalTime>> IcalRecurrence::expand(std::string_view rule,
                                                            const IcalTime& dtstart,
                                                            int64_t windowStart, int64_t windowEnd,
                                                            std::optional<int64_t> around,
                                                            Outcome* outcome) {
  auto parsed = Rule::parse(rule, dtstart);
  if (!parsed) return std::nullopt;
  Walk walk(*parsed, windowStart, windowEnd, around);
  const auto times = walk.run();
  if (!times) return std::nullopt;
  if (outcome != nullptr) {
    outcome->stepsRanOut = walk.stepsRanOut();
    // Tells a rule that can have no occurrence at all from one that has none in this window, since
    // both give an empty list.
    outcome->neverOccurs = (parsed->count && *parsed->count < 1) ||
                           (parsed->until && *parsed->until < dtstart.seconds);
  }
  std::vector<IcalTime> out;
  out.reserve(times->size());
  for (int64_t time : *times) out.push_back(dtstart.withSeconds(time));
  return out;
}

}  // namespace quorvel
