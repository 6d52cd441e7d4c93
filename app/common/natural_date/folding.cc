#include <cstddef>
#include <string_view>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"

namespace quorvel::natural_date {
namespace {

// The accented letters of the folding table and, at the same positions, their base letters.
constexpr std::u16string_view kAccented =
    u"ăâàáäîìíïşșţțçèéêëñòóôöùúûüÿĂÂÀÁÄÎÌÍÏŞȘŢȚÇÈÉÊËÑÒÓÔÖÙÚÛÜ";
constexpr std::u16string_view kBases = u"aaaaaiiiissttceeeenoooouuuuyAAAAAIIIISSTTCEEEENOOOOUUUU";
static_assert(kAccented.size() == kBases.size());

// The base letter of an accented letter of the folding table, else 0.
char16_t baseLetter(char16_t unit) {
  size_t at = kAccented.find(unit);
  return at == std::u16string_view::npos ? 0 : kBases[at];
}

}  // namespace

std::u16string fold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& unit : out) {
    if (unit < 0xC0) continue;
    if (char16_t base = baseLetter(unit)) unit = base;
  }
  return out;
}

bool isDiacritic(char16_t unit) { return unit >= 0xC0 && baseLetter(unit) != 0; }

std::string asciiLower(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (unit >= u'A' && unit <= u'Z') {
      out += static_cast<char>(unit - u'A' + 'a');
    } else if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      // Keeps one byte per unit so positions still line up; never equal to a table word.
      out += '\x7f';
    }
  }
  return out;
}

std::string normalized(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inSpace = false;
  for (char16_t unit : text) {
    if (isPatternSpace(unit)) {
      if (!inSpace) out += ' ';
      inSpace = true;
      continue;
    }
    inSpace = false;
    if (unit == u'\u2019') {
      out += '\'';
    } else {
      out += asciiLower(std::u16string_view(&unit, 1));
    }
  }
  return out;
}

}  // namespace quorvel::natural_date
