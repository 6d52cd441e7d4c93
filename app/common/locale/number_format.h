#pragma once

#include <string>
#include <string_view>

namespace quorvel::l10n {

// A number for a person to read, in the form of the language ("1,5" in German), through ICU, with
// exactly `fractionDigits` digits after the separator and no digit grouping, like the numbers
// the catalog inserts. An empty language means ICU's default locale, which start-up sets to the
// interface language.
std::string formatDecimal(double value, int fractionDigits, std::string_view languageCode = {});

// The same with a tie rounded away from zero ("1.25" with one digit reads "1.3"), where the
// default rounds it to the even digit ("1.2").
std::string formatDecimalHalfUp(double value, int fractionDigits,
                                std::string_view languageCode = {});

}  // namespace quorvel::l10n
