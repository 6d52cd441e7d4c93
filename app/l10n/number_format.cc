/*
 * Formats decimals and whole percentages through ICU in a given language, returned as UTF-8. Both
 * functions run one ICU chain that shares a status code, checked once at the end, and fall back to
 * plain text when it fails.
 */
#include "app/l10n/number_format.h"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/common/text/number_text.h"

namespace quorvel::l10n {

namespace {

icu::Locale localeOf(std::string_view languageCode) {
  // An empty code means ICU's default locale.
  return languageCode.empty() ? icu::Locale::getDefault()
                              : icu::Locale(std::string(languageCode).c_str());
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  return text.toUTF8String(out);
}

}  // namespace

std::string formatDecimal(double value, int fractionDigits, std::string_view languageCode) {
  namespace number = icu::number;
  // Digit counts out of range are pulled in: -1 formats with 0 digits and 20 with 15.
  const int digits = std::clamp(fractionDigits, 0, 15);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = number::NumberFormatter::withLocale(localeOf(languageCode))
                                      .precision(number::Precision::fixedFraction(digits))
                                      .grouping(UNUM_GROUPING_OFF)
                                      .formatDouble(value, status)
                                      .toString(status);
  // ICU fails only without its data; digits with a "." still tell the number.
  if (U_FAILURE(status)) return formatFixedNumber(value, digits);
  return utf8(text);
}

std::string formatPercent(double fraction, std::string_view languageCode) {
  namespace number = icu::number;
  // Rounding down keeps 100 for a complete fraction: 0.996 gives 99. Values outside 0 to 1 are
  // clamped, so 1.2 gives 100. ICU's percent unit adds the sign without multiplying, hence the
  // factor here.
  const auto whole = static_cast<int64_t>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = number::NumberFormatter::withLocale(localeOf(languageCode))
                                      .unit(icu::NoUnit::percent())
                                      .formatInt(whole, status)
                                      .toString(status);
  if (U_FAILURE(status)) return std::to_string(whole) + "%";
  return utf8(text);
}

}  // namespace quorvel::l10n
