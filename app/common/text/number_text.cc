#include "app/common/text/number_text.h"

#include <algorithm>
#include <charconv>

namespace quorvel {

std::string formatFixedNumber(double value, int fractionDigits) {
  // Room for any double in fixed notation: up to 309 integer digits, a sign and the fraction.
  char buffer[336];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    std::clamp(fractionDigits, 0, 17));
  return std::string(buffer, result.ptr);
}

std::optional<double> parseNumber(std::string_view text) {
  // from_chars takes no "+" and would take "inf" and "nan", which no machine text here means.
  const size_t digitsAt = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digitsAt >= text.size()) return std::nullopt;
  const char first = text[digitsAt];
  if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quorvel
