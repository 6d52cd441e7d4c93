#include "app/common/locale/number_format.h"

#include <unicode/numberformatter.h>

#include <algorithm>

#include "app/common/text/number_text.h"

namespace quorvel::l10n {

std::string formatDecimal(double value, int fractionDigits, std::string_view languageCode) {
  namespace number = icu::number;
  const icu::Locale locale = languageCode.empty() ? icu::Locale::getDefault()
                                                  : icu::Locale(std::string(languageCode).c_str());
  const int digits = std::clamp(fractionDigits, 0, 15);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = number::NumberFormatter::withLocale(locale)
                                      .precision(number::Precision::fixedFraction(digits))
                                      .grouping(UNUM_GROUPING_OFF)
                                      .formatDouble(value, status)
                                      .toString(status);
  // ICU fails only without its data; digits with a "." still tell the number.
  if (U_FAILURE(status)) return formatFixedNumber(value, digits);
  std::string out;
  return text.toUTF8String(out);
}

}  // namespace quorvel::l10n
