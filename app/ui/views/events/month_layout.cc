/*
 * Works out the month grid without drawing it: the days it shows, each cell's colour, how many
 * chips fit and how a pull compacts the cells. MonthCompaction turns a pull into a value from 0 to
 * 1, the same scale as the t that sets the cell sizes.
 */
#include "app/ui/views/events/month_layout.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/events/events_dates.h"

namespace quorvel {
namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

Argb over(Argb colour, double alpha, Argb surface) {
  return color::alphaBlend(color::withAlpha(colour, alpha), color::withAlpha(surface, 1));
}

}  // namespace

Argb monthCellBackground(const ColorScheme& scheme, const DateTime& day, bool inMonth,
                         Argb moduleColor) {
  if (!inMonth) return 0x00000000;
  const bool dark = scheme.dark;
  switch (day.weekday()) {
    case 7:
      return over(0xFFE53935, dark ? 0.2 : 0.1, scheme.surface);
    case 6:
      return dark ? over(0xFFFFFFFF, 0.07, scheme.surface) : over(0xFF000000, 0.05, scheme.surface);
    default:
      return over(moduleColor, dark ? 0.2 : 0.1, scheme.surface);
  }
}

std::vector<DateTime> monthGridDays(const DateTime& date) {
  const DateTime first = DateTime::local(date.year(), date.month(), 1);
  // Day 0 of the next month is the last day of this one. A 30-day month starting on a Wednesday
  // takes 2 days before it and 3 after, so 35 cells.
  const DateTime last = DateTime::local(date.year(), date.month() + 1, 0);
  const DateTime start = startOfWeek(first);
  const int count = daysBetween(start, endOfWeek(last)) + 1;
  std::vector<DateTime> days;
  days.reserve(count);
  for (int i = 0; i < count; ++i) days.push_back(addDays(start, i));
  return days;
}

MonthCellMetrics monthCellMetrics(double t) {
  return {lerp(14, 11, t), lerp(3, 1, t),
          lerp(2, 1, t),   lerp(12, 3, t),
          lerp(4, 1, t),   lerp(2, 1, t),
          lerp(4, 0, t),   lerp(2, 0.5, t),
          t < 0.5,         std::clamp(1 - 2 * t, 0.0, 1.0)};
}

MonthChipFit fitMonthChips(int eventCount, double height, double t) {
  const MonthCellMetrics m = monthCellMetrics(t);
  MonthChipFit fit{{}, 0, m.lineHeight, m.chipPadding, m.gap};
  if (eventCount <= 0) return fit;
  auto linesFor = [&](int rows) {
    return static_cast<int>(
        std::floor((height - rows * m.chipPadding - (rows - 1) * m.gap) / m.lineHeight));
  };
  // Each row also costs padding and a gap. With 5 events in 60 px at t = 0, 5 rows leave space for
  // 2 lines and 4 rows for 3, so 3 rows fit; the last is given up for the "+n more" row, leaving 2
  // chips and 3 hidden.
  int rows = eventCount;
  while (rows > 0 && linesFor(rows) < rows) --rows;
  if (rows == 0) return fit;
  if (rows < eventCount && m.wrap && rows > 1) {
    fit.lines.assign(rows - 1, 1);
    fit.hidden = eventCount - (rows - 1);
    return fit;
  }
  fit.lines.assign(rows, 1);
  if (rows == eventCount && m.wrap) {
    // Spare lines are dealt out from the first chip on: 2 events in 72 px at t = 0 have 3 to share
    // and get 3 and 2 lines.
    const int spare = linesFor(eventCount) - eventCount;
    for (int i = 0; i < eventCount; ++i) {
      fit.lines[i] += spare / eventCount + (i < spare % eventCount ? 1 : 0);
    }
  }
  return fit;
}

void MonthCompaction::follow(double distance) {
  pull = distance;
  const double share = std::clamp(pull / kFullPull, 0.0, 1.0);
  value = compact ? 1 - share : share;
}

double MonthCompaction::settle() {
  pull = 0;
  // Either way, a pull of about 49 px, 0.35 of the full one, is enough to flip the state.
  compact = compact ? value > 0.65 : value >= 0.35;
  return compact ? 1 : 0;
}

}  // namespace quorvel
