/*
 * Picks plural forms through ICU's rules and fills the named placeholders of a pattern. A count
 * first meets the explicit zero and one forms; only then is its category asked for, from rules
 * cached by language behind a mutex. A missing form, argument or rule set leads to a fallback, not
 * an error.
 */
#include "app/l10n/message_format.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <charconv>
#include <map>
#include <memory>
#include <mutex>

namespace quorvel::l10n {
namespace {

// Building rules parses locale data, so each language's rules are made once.
const icu::PluralRules* rulesFor(std::string_view languageCode) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(languageCode);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::string code(languageCode);
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(code.c_str()), status));
  // A failure is cached as null, so the language is not tried again and pluralCategory answers
  // other for it. Entries are not erased, which keeps returned pointers valid after the lock is
  // released.
  if (U_FAILURE(status)) rules.reset();
  return cache.emplace(code, std::move(rules)).first->second.get();
}

// ICU selects on 32-bit integers. The integer rules of our languages look at n == 0, n == 1 and
// at most the last six digits, so a large count is folded onto a number with the same last nine
// digits that still fits.
std::int32_t foldCount(std::int64_t n) {
  // Negating as unsigned also covers the lowest 64-bit value, whose positive counterpart does not
  // fit the signed type.
  std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  if (magnitude <= 0x7fffffffu) return static_cast<std::int32_t>(n);
  // The result lies between 1000000000 and 1999999999, so it fits and cannot turn into 0 or 1:
  // 5000000001 becomes 1000000001.
  auto folded = static_cast<std::int32_t>(1000000000u + magnitude % 1000000000u);
  return n < 0 ? -folded : folded;
}

}  // namespace

PluralCategory pluralCategory(std::string_view languageCode, std::int64_t n) {
  const icu::PluralRules* rules = rulesFor(languageCode);
  if (!rules) return PluralCategory::other;
  icu::UnicodeString keyword = rules->select(foldCount(n));
  if (keyword == u"zero") return PluralCategory::zero;
  if (keyword == u"one") return PluralCategory::one;
  if (keyword == u"two") return PluralCategory::two;
  if (keyword == u"few") return PluralCategory::few;
  if (keyword == u"many") return PluralCategory::many;
  return PluralCategory::other;
}

std::string_view choosePluralForm(const PluralForms& forms, std::string_view languageCode,
                                  std::int64_t count) {
  if (count == 0 && forms.hasZero) return forms.zero;
  if (count == 1 && forms.hasOne) return forms.one;
  // Without its explicit form a count still goes by category: French puts 0 under one, so it gets
  // the one form. Two and many have no field and end at other.
  switch (pluralCategory(languageCode, count)) {
    case PluralCategory::zero:
      return forms.hasZero ? forms.zero : forms.other;
    case PluralCategory::one:
      return forms.hasOne ? forms.one : forms.other;
    case PluralCategory::few:
      return forms.hasFew ? forms.few : forms.other;
    default:
      return forms.other;
  }
}

std::string fillMessage(std::string_view pattern, std::initializer_list<MessageArg> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t open = pattern.find('{', pos);
    if (open == std::string_view::npos) break;
    size_t close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view name = pattern.substr(open + 1, close - open - 1);
    const MessageArg* arg = nullptr;
    for (const MessageArg& a : args) {
      if (a.name == name) arg = &a;
    }
    if (!arg) {
      // Only the text up to the brace is copied, so a placeholder nested after it is still found:
      // "{a {n}}" with n = 5 gives "{a 5}".
      out.append(pattern.substr(pos, open + 1 - pos));
      pos = open + 1;
      continue;
    }
    out.append(pattern.substr(pos, open - pos));
    if (arg->isNumber) {
      // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run
      // out of room.
      char digits[24];
      auto result = std::to_chars(digits, digits + sizeof digits, arg->number);
      out.append(digits, result.ptr);
    } else {
      out.append(arg->text);
    }
    pos = close + 1;
  }
  out.append(pattern.substr(pos));
  return out;
}

}  // namespace quorvel::l10n
