#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/common/time/date_time.h"

namespace quorvel {

// What NaturalDate found in a title.
struct ParsedDate {
  // The input, trimmed; with a phrase found, the input without it and tidied (may be empty).
  std::string text;
  // The day found, at the time found or at 00:00 (local); none when nothing was found.
  std::optional<DateTime> date;
  // The matched words as typed: the day phrase, then the time phrase, joined by one space.
  std::optional<std::string> label;
  // A time phrase was used (even without a day).
  bool hasTime = false;

  friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// Reads a day and a time of day out of a title being typed, in English, Romanian, French, German,
// Italian and Spanish ('Call mom tomorrow at 5', 'vendredi prochain', 'um halb 8', '12/04'). All
// six are searched on every call; the interface language decides only whether words that are
// ordinary words in another language count, admits some shorter forms, and picks the dangling
// words removed from the end of the title. Now and the time zone come from app/common/time.
// Keeps no state between calls; safe from any thread.
class NaturalDate {
 public:
  // `languageCode`: a language or locale code; only its first two letters count.
  static ParsedDate parse(std::string_view text, std::string_view languageCode);

  // The phrases found, for the fuzz target and tests: ranges in UTF-16 units of the trimmed input.
  struct Cut {
    size_t start = 0;
    size_t end = 0;
  };
  struct Found {
    std::optional<Cut> day;
    std::optional<Cut> time;
  };
  static Found locate(std::string_view text, std::string_view languageCode);
};

}  // namespace quorvel
