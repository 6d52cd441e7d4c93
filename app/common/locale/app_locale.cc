/*
 * Picks the language for the app's texts from a process-wide override or, without one, from the
 * system's preferred locales. resolve reads the override afresh on each call, so a change takes
 * effect at the next one. Both accessors of the override take the same mutex, which lets any
 * thread set or read it.
 */
#include "app/common/locale/app_locale.h"

#include <algorithm>
#include <mutex>

#include "app/common/locale/language_codes.h"

namespace quorvel {
namespace {

// Texts built on worker threads may resolve the language too.
std::mutex& overrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string>& overrideValue() {
  // Reach this only with overrideMutex held.
  static std::optional<std::string> value;
  return value;
}

}  // namespace

const std::vector<std::string>& AppLocale::supportedLanguages() {
  static const std::vector<std::string> languages{"en", "fr", "de", "it", "es", "ro"};
  return languages;
}

bool AppLocale::isSupported(std::string_view languageCode) {
  const auto& languages = supportedLanguages();
  return std::find(languages.begin(), languages.end(), languageCode) != languages.end();
}

std::string AppLocale::resolve() {
  std::optional<std::string> source = languageOverride();
  if (!source) {
    auto preferred = systemPreferredLocales();
    if (preferred.empty()) return supportedLanguages().front();
    // Only the first preference is considered; if it is unsupported the answer is "en", even when
    // a later one would match.
    source = preferred.front();
  }
  // An override goes through the same reduction and check, so an unsupported one also ends at "en"
  // and not at the system's choice.
  std::string language = canonicalLanguageCode(languageOfLocale(*source));
  return isSupported(language) ? language : supportedLanguages().front();
}

void AppLocale::setLanguageOverride(std::optional<std::string> languageCode) {
  std::lock_guard lock(overrideMutex());
  overrideValue() = std::move(languageCode);
}

std::optional<std::string> AppLocale::languageOverride() {
  std::lock_guard lock(overrideMutex());
  // The copy is made before the lock is released.
  return overrideValue();
}

// The base class is initialised first, so the message reads both arguments before the members move
// from them.
UnsupportedLanguageError::UnsupportedLanguageError(std::string argumentName,
                                                   std::string invalidValue)
    : std::invalid_argument("Invalid argument (" + argumentName + "): " + kMessage + ": \"" +
                            invalidValue + "\""),
      argumentName_(std::move(argumentName)),
      invalidValue_(std::move(invalidValue)) {}

}  // namespace quorvel
