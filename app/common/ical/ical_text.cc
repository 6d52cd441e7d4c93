/*
 * Locale-free ASCII helpers and the two strict parsers that feed values pass through. Each parser
 * accepts the whole text or returns nothing, so a caller never sees a half-read value. The date
 * parser moves one cursor from left to right and lets digits() advance it, field by field. It
 * checks the range of each field on its own and applies no offset; turning the fields into a point
 * in time is left to the caller.
 */
#include "app/common/ical/ical_text.h"

#include <charconv>

#include "app/common/text/ascii_text.h"

namespace quorvel::ical {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reads exactly `count` digits at `at`.
bool digits(std::string_view text, size_t& at, size_t count, int64_t& out) {
  if (at + count > text.size()) return false;
  int64_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (!isAsciiDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  // Cursor and output change only after all the digits have matched, so a failed read leaves both
  // as they were.
  at += count;
  out = value;
  return true;
}

}  // namespace

std::string_view trimAscii(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::optional<int64_t> parseInteger(std::string_view text) {
  // std::from_chars reads a minus but refuses a plus, so the plus is removed here. The second sign
  // check keeps "+-5" from being read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets the error, and trailing characters leave the end pointer short, so "12x" is
  // refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<IcalDateText> parseIcalDateText(std::string_view text) {
  IcalDateText out;
  size_t at = 0;
  int64_t value = 0;
  if (!digits(text, at, 4, value)) return std::nullopt;
  out.year = value;
  // The character after the year fixes the form: once a dash is seen, the second dash is required,
  // so "2024-0131" fails.
  const bool extended = at < text.size() && text[at] == '-';
  if (extended) ++at;
  if (!digits(text, at, 2, value) || value < 1 || value > 12) return std::nullopt;
  out.month = static_cast<int>(value);
  if (extended && (at >= text.size() || text[at++] != '-')) return std::nullopt;
  if (!digits(text, at, 2, value) || value < 1 || value > 31) return std::nullopt;
  out.day = static_cast<int>(value);
  if (at == text.size()) return out;
  if (text[at] != 'T' && text[at] != 't') return std::nullopt;
  ++at;
  out.hasTime = true;
  // Hour 24 is let through; added up as seconds, it lands on midnight of the next day.
  if (!digits(text, at, 2, value) || value > 24) return std::nullopt;
  out.hour = static_cast<int>(value);
  if (extended && at < text.size() && text[at] == ':') ++at;
  if (!digits(text, at, 2, value) || value > 59) return std::nullopt;
  out.minute = static_cast<int>(value);
  // Seconds are optional in both forms: "T0900" and "T09:00Z" both pass.
  if ((at < text.size() && isAsciiDigit(text[at])) ||
      (extended && at < text.size() && text[at] == ':')) {
    if (extended && text[at] == ':') ++at;
    if (!digits(text, at, 2, value) || value > 60) return std::nullopt;
    out.second = static_cast<int>(value);
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      ++at;
      const size_t first = at;
      while (at < text.size() && isAsciiDigit(text[at])) ++at;
      if (at == first) return std::nullopt;
    }
  }
  if (at == text.size()) return out;
  if (text[at] == 'Z' || text[at] == 'z') {
    out.isUtc = true;
    return at + 1 == text.size() ? std::optional(out) : std::nullopt;
  }
  if (text[at] == '+' || text[at] == '-') {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int64_t hours = 0;
    int64_t minutes = 0;
    if (!digits(text, at, 2, hours)) return std::nullopt;
    if (at < text.size() && text[at] == ':') ++at;
    // Offset minutes may be missing, so "+05" means five hours.
    if (at < text.size() && !digits(text, at, 2, minutes)) return std::nullopt;
    if (at != text.size() || hours > 23 || minutes > 59) return std::nullopt;
    out.isUtc = true;
    // The sign covers hours and minutes together: "-0530" gives -(18000 + 1800) = -19800.
    out.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return out;
  }
  return std::nullopt;
}

}  // namespace quorvel::ical
