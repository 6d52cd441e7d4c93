/*
 * Writes numbers in a language's form through ICU's number formatter. The two public functions
 * differ only in the rounding mode they hand to formatRounded, which builds a new formatter on
 * each call and keeps no state.
 */
#include "app/common/locale/number_format.h"

#include <unicode/numberformatter.h>

#include <algorithm>

#include "app/common/text/number_text.h"

namespace quorvel::l10n {

namespace {

icu::Locale localeOf(std::string_view languageCode) {
  // The temporary string supplies the terminating zero that a string_view does not promise, and it
  // lives until the Locale is constructed.
  return languageCode.empty() ? icu::Locale::getDefault()
                              : icu::Locale(std::string(languageCode).c_str());
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  return text.toUTF8String(out);
}

// The fallback for an ICU failure receives neither the language nor the rounding mode, so its ties
// need not follow the mode asked for.
std::string formatRounded(double value, int fractionDigits, std::string_view languageCode,
                          UNumberFormatRoundingMode rounding) {
  namespace number = icu::number;
  // Out-of-range requests are bent rather than refused: -1 gives 0 digits and 20 gives 15.
  const int digits = std::clamp(fractionDigits, 0, 15);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = number::NumberFormatter::withLocale(localeOf(languageCode))
                                      .precision(number::Precision::fixedFraction(digits))
                                      .roundingMode(rounding)
                                      .grouping(UNUM_GROUPING_OFF)
                                      .formatDouble(value, status)
                                      .toString(status);
  // ICU fails only without its data; digits with a "." still tell the number.
  if (U_FAILURE(status)) return formatFixedNumber(value, digits);
  return utf8(text);
}

}  // namespace

std::string formatDecimal(double value, int fractionDigits, std::string_view languageCode) {
  return formatRounded(value, fractionDigits, languageCode, UNUM_ROUND_HALFEVEN);
}

std::string formatDecimalHalfUp(double value, int fractionDigits, std::string_view languageCode) {
  return formatRounded(value, fractionDigits, languageCode, UNUM_ROUND_HALFUP);
}

}  // namespace quorvel::l10n
