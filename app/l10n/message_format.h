#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// What the generated catalog uses to build texts with parameters and plural forms.
namespace quorvel::l10n {

enum class PluralCategory { zero, one, two, few, many, other };

// The forms a plural key provides in one language; "other" is always there.
struct PluralForms {
  std::string_view zero;
  std::string_view one;
  std::string_view few;
  std::string_view other;
  bool hasZero = false;
  bool hasOne = false;
  bool hasFew = false;
};

struct MessageArg {
  std::string_view name;
  std::string_view text;
  std::int64_t number = 0;
  bool isNumber = false;
};

inline MessageArg textArg(std::string_view name, std::string_view value) {
  return {name, value, 0, false};
}
inline MessageArg numberArg(std::string_view name, std::int64_t value) {
  return {name, {}, value, true};
}

// The integer plural category of `n` in a language ("de", "ro", ...), from ICU's plural rules.
PluralCategory pluralCategory(std::string_view languageCode, std::int64_t n);

// An explicit "zero" form only for 0, an explicit "one" form only for 1, otherwise the form of the
// language's category, falling back to "other".
std::string_view choosePluralForm(const PluralForms& forms, std::string_view languageCode,
                                  std::int64_t count);

// Replaces each {name} of the pattern by its argument; numbers as plain decimal digits, never
// grouped. Braces that name no argument stay as they are.
std::string fillMessage(std::string_view pattern, std::initializer_list<MessageArg> args);

}  // namespace quorvel::l10n
