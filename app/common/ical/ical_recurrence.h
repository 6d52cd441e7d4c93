#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/common/ical/ical_zone.h"

namespace quorvel {

// The occurrences of an RRULE inside a window, with bounded work whatever the rule says: at most
// 100,000 steps, 2,000 occurrences and 10,080 candidate times per period.
class IcalRecurrence {
 public:
  static constexpr int64_t kBudget = 100'000;
  static constexpr size_t kMaxOccurrences = 2'000;
  static constexpr size_t kMaxCandidatesPerPeriod = 10'080;

  // Why an expansion may give less than a reader expects.
  struct Outcome {
    bool stepsRanOut = false;  // the step budget ended the walk: occurrences may be missing
    bool neverOccurs = false;  // COUNT below one, or UNTIL before DTSTART
  };

  // Occurrences in [windowStart, windowEnd) (instants in seconds), ascending, in DTSTART's kind.
  // With `around` the result favours the occurrences from that time on and keeps up to 500 before
  // it. None when the rule is refused or a period needs too many candidate times.
  static std::optional<std::vector<IcalTime>> expand(std::string_view rule, const IcalTime& dtstart,
                                                     int64_t windowStart, int64_t windowEnd,
                                                     std::optional<int64_t> around = {},
                                                     Outcome* outcome = nullptr);
};

}  // namespace quorvel
