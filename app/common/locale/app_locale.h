#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The language of what the application produces without a screen at hand (the backend's
// Accept-Language, assistant requests, default names). Locales here are bare language codes.
class AppLocale {
 public:
  // The supported languages in the order declared to the platform: en, fr, de, it, es, ro.
  static const std::vector<std::string>& supportedLanguages();

  // True when the code equals a supported language exactly (no case folding, no region).
  static bool isSupported(std::string_view languageCode);

  // The override when set, else the first preferred system locale; its language in canonical form
  // when supported, else "en". Never fails.
  static std::string resolve();

  // The process-wide language override; written only by the settings holder.
  static void setLanguageOverride(std::optional<std::string> languageCode);
  static std::optional<std::string> languageOverride();
};

// A language the application does not support was given as an argument.
class UnsupportedLanguageError : public std::invalid_argument {
 public:
  UnsupportedLanguageError(std::string argumentName, std::string invalidValue);

  const std::string& argumentName() const { return argumentName_; }
  const std::string& invalidValue() const { return invalidValue_; }
  // "not supported"
  static constexpr const char* kMessage = "not supported";

 private:
  std::string argumentName_;
  std::string invalidValue_;
};

}  // namespace quorvel
