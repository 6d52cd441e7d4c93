#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/time/date_time.h"

namespace quorvel {

// A streaming line filter between a feed download and the parser: drops the events that certainly
// lie outside the read window (with two days of margin on each side) while the feed streams in,
// and passes everything else unchanged, with LF line ends.
class IcalFeedWindow {
 public:
  IcalFeedWindow(const DateTime& readStart, const DateTime& readEnd);

  // One line, without its terminator.
  void add(std::string_view line);
  // Writes out an event that never ended and gives the text.
  std::string close();

 private:
  bool keeps() const;
  void flushPending();

  int64_t lowerDays_;
  int64_t upperDays_;
  std::string output_;
  bool pending_ = false;
  std::vector<std::string> lines_;
};

}  // namespace quorvel
