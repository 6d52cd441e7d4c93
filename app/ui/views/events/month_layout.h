#pragma once

#include <vector>

#include "app/common/time/date_time.h"
#include "app/defines/color_scheme.h"

namespace quorvel {

// The background of a day cell of the month grid: opaque, or transparent outside the month.
Argb monthCellBackground(const ColorScheme& scheme, const DateTime& day, bool inMonth,
                         Argb moduleColor);

// The days of the grid of the month of `date`: whole weeks from Monday, local midnights.
std::vector<DateTime> monthGridDays(const DateTime& date);

// Everything of a cell that follows the compaction t (0 full grid, 1 half grid).
struct MonthCellMetrics {
  double fontSize, numberTop, numberBottom;
  double lineHeight, chipPadding, gap;
  double chipPaddingX, chipPaddingY;
  bool wrap;         // chips may carry text
  double textAlpha;  // of the chip text
};
MonthCellMetrics monthCellMetrics(double t);

// How the chips of one cell fit into `height`.
struct MonthChipFit {
  std::vector<int> lines;  // one entry per shown chip
  int hidden = 0;          // > 0: a "+n more" row follows
  double lineHeight = 0, chipPadding = 0, gap = 0;
  double chipHeight(std::size_t i) const { return lines[i] * lineHeight + chipPadding; }
};
MonthChipFit fitMonthChips(int eventCount, double height, double t);

// The pull that shrinks the grid: 140 px take the compaction all the way; on release it settles.
struct MonthCompaction {
  static constexpr double kFullPull = 140;
  bool compact = false;
  double value = 0;
  double pull = 0;

  void begin() { pull = 0; }
  // `distance` pulled so far in the gesture's direction (up while full, down while compact).
  void follow(double distance);
  // The value to animate to after the release.
  double settle();
};

}  // namespace quorvel
