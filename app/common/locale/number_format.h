#pragma once

#include <string>
#include <string_view>

namespace quorvel::l10n {

// A number for a person to read, in the form of the language ("1,5" in German), through ICU, with
// exactly `fractionDigits` digits after the separator and no digit grouping, like the numbers
// the catalog inserts. An empty language means ICU's default locale, which start-up sets to the
// interface language.
std::string formatDecimal(double value, int fractionDigits, std::string_view languageCode = {});

}  // namespace quorvel::l10n
