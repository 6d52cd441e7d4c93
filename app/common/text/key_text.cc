/*
 * Trims through trimUnicode and lowers only A to Z, so the bytes of other UTF-8 letters pass
 * through unchanged.
 */
#include "app/common/text/key_text.h"

#include "app/common/text/unicode_text.h"

namespace quorvel {

std::string_view trimKeyText(std::string_view text) { return trimUnicode(text); }

std::string normaliseKeyText(std::string_view text) {
  std::string result(trimUnicode(text));
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace quorvel
