#include "app/common/text/help_markup.h"

#include <optional>

namespace quorvel {
namespace {

// A line feed, a carriage return, U+2028 or U+2029 (UTF-8) at `at`.
bool isLineBreakAt(std::string_view text, size_t at) {
  if (text[at] == '\n' || text[at] == '\r') return true;
  return text.substr(at, 3) == "\u2028" || text.substr(at, 3) == "\u2029";
}

struct Match {
  size_t innerStart;
  size_t innerEnd;
  size_t end;
  HelpSpanStyle style;
};

// "**" + at least one character that is not a line break (as few as possible) + "**".
std::optional<Match> boldAt(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "**") return std::nullopt;
  for (size_t close = at + 3; close + 1 < text.size(); ++close) {
    if (isLineBreakAt(text, close - 1)) return std::nullopt;
    if (text.substr(close, 2) == "**") return Match{at + 2, close, close + 2, HelpSpanStyle::bold};
  }
  return std::nullopt;
}

// "*" not after another + characters that are neither "*" nor line breaks + "*" not before another.
std::optional<Match> italicAt(std::string_view text, size_t at) {
  if (text[at] != '*' || (at > 0 && text[at - 1] == '*')) return std::nullopt;
  size_t close = at + 1;
  while (close < text.size() && text[close] != '*') {
    if (isLineBreakAt(text, close)) return std::nullopt;
    ++close;
  }
  if (close == at + 1 || close >= text.size()) return std::nullopt;
  if (close + 1 < text.size() && text[close + 1] == '*') return std::nullopt;
  return Match{at + 1, close, close + 1, HelpSpanStyle::italic};
}

}  // namespace

std::vector<HelpMarkupSpan> helpMarkupSpans(std::string_view text) {
  std::vector<HelpMarkupSpan> spans;
  size_t plainStart = 0;
  size_t at = 0;
  while (at < text.size()) {
    std::optional<Match> match = boldAt(text, at);
    if (!match) match = italicAt(text, at);
    if (!match) {
      ++at;
      continue;
    }
    if (at > plainStart) spans.push_back({std::string(text.substr(plainStart, at - plainStart))});
    spans.push_back(
        {std::string(text.substr(match->innerStart, match->innerEnd - match->innerStart)),
         match->style});
    at = plainStart = match->end;
  }
  if (plainStart < text.size()) spans.push_back({std::string(text.substr(plainStart))});
  return spans;
}

}  // namespace quorvel
