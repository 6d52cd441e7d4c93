#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Numbers as machine text (CSS, files, log lines meant to be parsed): always a "." before the
// fraction and no grouping, whatever locale the process runs under. GTK sets the C locale from
// the environment at start-up, so printf-family formats and strtod would write and read "0,5"
// on a German or French desktop.

// `value` with exactly `fractionDigits` digits after the point ("0.380", "12.0", "3").
std::string formatFixedNumber(double value, int fractionDigits);

// The whole text as a decimal number: an optional sign, digits, an optional fraction and
// exponent ("-12.5", "+3", "1e3"); empty for anything else, white space included.
std::optional<double> parseNumber(std::string_view text);

}  // namespace quorvel
