// Any title in any interface language parses without a crash or a hang, the phrases found lie
// inside the trimmed title, and the cleaned title never grows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/common/natural_date/natural_date.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kLanguages[] = {"en", "ro", "fr", "de", "it", "es", ""};
  if (size == 0) return 0;
  const char* language = kLanguages[data[0] % 7];
  const std::string_view title(reinterpret_cast<const char*>(data) + 1, size - 1);

  const quorvel::ParsedDate parsed = quorvel::NaturalDate::parse(title, language);
  const size_t length = quorvel::utf16Length(quorvel::trimUnicode(title));
  if (parsed.label.has_value() != parsed.date.has_value()) std::abort();
  if (parsed.hasTime && !parsed.date) std::abort();
  if (quorvel::utf16Length(parsed.text) > length) std::abort();

  const quorvel::NaturalDate::Found found = quorvel::NaturalDate::locate(title, language);
  if (found.day.has_value() + found.time.has_value() == 0 && parsed.date) std::abort();
  for (const auto& cut : {found.day, found.time}) {
    if (cut && (cut->start >= cut->end || cut->end > length)) std::abort();
  }
  return 0;
}
