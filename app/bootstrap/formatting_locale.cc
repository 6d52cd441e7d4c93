/*
 * Reads and sets ICU's process-wide default locale, which ICU formatters fall back on when given
 * none.
 */
#include "app/bootstrap/formatting_locale.h"

#include <unicode/locid.h>

namespace quorvel {

void setFormattingLocale(const std::string& languageCode) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(languageCode.c_str()), status);
}

std::string formattingLocale() { return icu::Locale::getDefault().getName(); }

}  // namespace quorvel
