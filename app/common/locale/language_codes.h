#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The current form of a language code: a deprecated ISO 639 code of the language subtag registry
// ("iw", "in", "mo", "jw", "ji" and the deprecated three-letter codes) becomes its preferred value;
// any other text comes back unchanged. Case is not folded.
std::string canonicalLanguageCode(std::string_view code);

// The user's preferred locales, in order, as "language" or "language-REGION" codes ("fr-CA"), read
// from the environment the way GLib reads them: LANGUAGE (a colon-separated list), else LC_ALL,
// else LC_MESSAGES, else LANG, the first one set and not empty. Encoding and modifier parts are
// dropped, "C" and "POSIX" are skipped, duplicates are dropped; may be empty.
std::vector<std::string> systemPreferredLocales();

// The language part of a locale code such as "fr-CA", "fr_CA.UTF-8" or "sr@latin", in lower case.
std::string languageOfLocale(std::string_view locale);

}  // namespace quorvel
