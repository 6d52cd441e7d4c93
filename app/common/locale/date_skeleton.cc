/*
 * Turns a date into text through ICU formatters. Skeleton and explicit-pattern requests meet in
 * formatLocalFields, which copies the local fields onto a UTC date and prints it with a formatter
 * set to GMT, so no time zone shifts them a second time. The medium date learns its language's
 * pattern first and then goes the explicit-pattern way, while the time of day goes the skeleton
 * way. Formatters and medium patterns stay in unlocked function-local maps, hence the single
 * thread.
 */
#include "app/common/locale/date_skeleton.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace quorvel {
namespace {

// Building a pattern generator costs about a millisecond: one formatter per language and
// skeleton (or explicit pattern), kept for the process (UI thread only).
icu::SimpleDateFormat* formatterFor(std::string_view skeleton, const std::string& language,
                                    bool explicitPattern) {
  // The flag belongs in the key because the same text can be asked for both ways: "MMMd" is
  // rearranged for the language as a skeleton but taken literally as a pattern. Entries are not
  // removed, so the raw pointers handed out stay valid while the map grows.
  static std::map<std::tuple<std::string, std::string, bool>,
                  std::unique_ptr<icu::SimpleDateFormat>>
      cache;
  auto key = std::make_tuple(language, std::string(skeleton), explicitPattern);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second.get();

  const icu::Locale locale(language.c_str());
  const icu::UnicodeString given = icu::UnicodeString::fromUTF8(
      icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size())));
  // Without the generator's answer the skeleton itself serves as the pattern.
  icu::UnicodeString pattern = given;
  UErrorCode status = U_ZERO_ERROR;
  if (!explicitPattern) {
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString best;
    if (U_SUCCESS(status)) best = generator->getBestPattern(given, status);
    if (U_SUCCESS(status)) pattern = best;
    // ICU calls do nothing when handed a failed status, so a generator error must be cleared or
    // the formatter could not be built from the fallback pattern.
    status = U_ZERO_ERROR;
  }
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  // The failure is cached as a null entry, so the same combination is not tried again and the
  // caller gets null each time.
  if (U_FAILURE(status)) return cache.emplace(key, nullptr).first->second.get();
  // The text is made from the date's local fields, read as UTC.
  format->setTimeZone(*icu::TimeZone::getGMT());
  return cache.emplace(key, std::move(format)).first->second.get();
}

std::string formatLocalFields(const DateTime& date, std::string_view skeleton,
                              const std::string& language, bool explicitPattern) {
  const auto f = date.toLocal().fields();
  // At UTC+2, 21:30 UTC is 23:30 local; it becomes 23:30 UTC here and prints as 23:30.
  const auto fieldsAsUtc = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second);
  icu::SimpleDateFormat* format = formatterFor(skeleton, language, explicitPattern);
  if (format == nullptr) return fieldsAsUtc.toDayString();
  icu::UnicodeString text;
  format->format(static_cast<UDate>(fieldsAsUtc.millisecondsSinceEpoch()), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string formatDateSkeleton(const DateTime& date, std::string_view skeleton,
                               const std::string& language) {
  return formatLocalFields(date, skeleton, language, false);
}

std::string formatDatePattern(const DateTime& date, std::string_view pattern,
                              const std::string& language) {
  return formatLocalFields(date, pattern, language, true);
}

std::string formatMediumDate(const DateTime& date, const std::string& language) {
  static std::map<std::string, std::string> patterns;
  auto found = patterns.find(language);
  if (found == patterns.end()) {
    std::unique_ptr<icu::DateFormat> medium(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale(language.c_str())));
    std::string pattern = "yMMMd";
    // The cast gives null for a null pointer as well as for another formatter class. Either way
    // the skeleton branch answers and nothing is stored in the map.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(medium.get())) {
      icu::UnicodeString text;
      pattern.clear();
      simple->toPattern(text).toUTF8String(pattern);
      found = patterns.emplace(language, std::move(pattern)).first;
    } else {
      // Without a pattern of its own the locale's best one for the same fields serves.
      return formatDateSkeleton(date, pattern, language);
    }
  }
  return formatDatePattern(date, found->second, language);
}

std::string formatTimeOfDay(const DateTime& date, const std::string& language) {
  // In an ICU skeleton "j" stands for the locale's preferred hour cycle, so English gets a 12-hour
  // time and German a 24-hour one.
  return formatDateSkeleton(date, "jm", language);
}

}  // namespace quorvel
