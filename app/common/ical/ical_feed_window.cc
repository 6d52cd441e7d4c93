/*
 * Filters a calendar feed line by line, holding back one event at a time. add() copies lines
 * outside an event straight to the output and collects an event's lines until its END line, when
 * keeps() decides whether they are written or dropped. close() writes out an event still open and
 * moves the output away, so it comes last and once. Whatever keeps() cannot judge by its dates
 * alone stays in the feed.
 */
#include "app/common/ical/ical_feed_window.h"

#include "app/common/ical/ical_text.h"
#include "app/common/time/civil.h"

namespace quorvel {
namespace {

bool isMarker(std::string_view line, std::string_view marker) {
  return ical::equalsIgnoreCase(ical::trimAscii(line), marker);
}

bool startsWithIgnoreCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         ical::equalsIgnoreCase(line.substr(0, prefix.size()), prefix);
}

std::string propertyName(std::string_view line) {
  const size_t end = line.find_first_of(";:");
  return ical::upperAscii(ical::trimAscii(line.substr(0, end)));
}

bool readTwoOrFour(std::string_view text, int64_t& out) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// The calendar date of a DTSTART or DTEND line, as days since the epoch.
std::optional<int64_t> dateOf(std::string_view line) {
  const size_t colon = line.rfind(':');
  const std::string_view value =
      ical::trimAscii(colon == std::string_view::npos ? line : line.substr(colon + 1));
  if (value.size() <= 7) return std::nullopt;
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  if (!readTwoOrFour(value.substr(0, 4), year) || !readTwoOrFour(value.substr(4, 2), month) ||
      !readTwoOrFour(value.substr(6, 2), day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Counting from the first of the month lets a day beyond its end run on: day 31 of a 30-day
  // month reads as day 1 of the next.
  return civil::daysFromCivil(year, month, 1) + day - 1;
}

int64_t daysOfDate(const DateTime& time) {
  const DateTimeFields fields = time.fields();
  return civil::daysFromCivil(fields.year, fields.month, fields.day);
}

}  // namespace

IcalFeedWindow::IcalFeedWindow(const DateTime& readStart, const DateTime& readEnd)
    : lowerDays_(daysOfDate(readStart) - 2), upperDays_(daysOfDate(readEnd) + 2) {}

void IcalFeedWindow::add(std::string_view line) {
  if (!pending_) {
    if (isMarker(line, "BEGIN:VEVENT")) {
      pending_ = true;
      lines_.emplace_back(line);
    } else {
      output_.append(line);
      output_ += '\n';
    }
    return;
  }
  // The held event has no END line, so it is written unjudged before the new one starts.
  if (isMarker(line, "BEGIN:VEVENT")) {
    flushPending();
    pending_ = true;
    lines_.emplace_back(line);
    return;
  }
  lines_.emplace_back(line);
  if (isMarker(line, "END:VEVENT")) {
    if (keeps()) {
      flushPending();
    } else {
      lines_.clear();
      pending_ = false;
    }
  }
}

std::string IcalFeedWindow::close() {
  if (pending_) flushPending();
  return std::move(output_);
}

void IcalFeedWindow::flushPending() {
  for (const std::string& line : lines_) {
    output_.append(line);
    output_ += '\n';
  }
  lines_.clear();
  pending_ = false;
}

bool IcalFeedWindow::keeps() const {
  // Unfold first: a DTSTART value may be folded over two lines.
  std::vector<std::string> unfolded;
  unfolded.reserve(lines_.size());
  for (const std::string& line : lines_) {
    if (!unfolded.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      unfolded.back().append(line, 1);
    } else {
      unfolded.push_back(line);
    }
  }
  // The event's own BEGIN line raises the depth to 1, so a DTSTART or DURATION inside a nested
  // alarm, at depth 2, is not taken for the event's.
  int depth = 0;
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  bool hasStart = false;
  for (const std::string& line : unfolded) {
    if (startsWithIgnoreCase(line, "BEGIN:")) {
      ++depth;
      continue;
    }
    if (startsWithIgnoreCase(line, "END:")) {
      --depth;
      continue;
    }
    if (depth != 1) continue;
    const std::string name = propertyName(line);
    // With any of these, DTSTART and DTEND do not tell every day the event touches, so it stays.
    if (name == "RRULE" || name == "RDATE" || name == "RECURRENCE-ID" || name == "DURATION") {
      return true;
    }
    if (name == "DTSTART") {
      start = dateOf(line);
      if (!start) return true;
      hasStart = true;
    } else if (name == "DTEND") {
      end = dateOf(line);
    }
  }
  if (!hasStart) return true;
  // An end that is absent, unreadable or not after the start counts as the start day.
  const int64_t effectiveEnd = end && *end > *start ? *end : *start;
  // For a read start on day 100 lowerDays_ is 98: an event ending on day 96 is dropped (97 < 98),
  // one ending on day 97 stays.
  return !(effectiveEnd + 1 < lowerDays_ || *start > upperDays_);
}

}  // namespace quorvel
