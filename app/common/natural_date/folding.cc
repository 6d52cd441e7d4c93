#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"

namespace quorvel::natural_date {
namespace {

// The base letter of an accented letter of the folding table, else 0.
char16_t baseLetter(char16_t unit) {
  switch (unit) {
    case u'ă':
    case u'â':
    case u'à':
    case u'á':
    case u'ä':
      return u'a';
    case u'î':
    case u'ì':
    case u'í':
    case u'ï':
      return u'i';
    case u'ş':
    case u'ș':
      return u's';
    case u'ţ':
    case u'ț':
      return u't';
    case u'ç':
      return u'c';
    case u'è':
    case u'é':
    case u'ê':
    case u'ë':
      return u'e';
    case u'ñ':
      return u'n';
    case u'ò':
    case u'ó':
    case u'ô':
    case u'ö':
      return u'o';
    case u'ù':
    case u'ú':
    case u'û':
    case u'ü':
      return u'u';
    case u'ÿ':
      return u'y';
    case u'Ă':
    case u'Â':
    case u'À':
    case u'Á':
    case u'Ä':
      return u'A';
    case u'Î':
    case u'Ì':
    case u'Í':
    case u'Ï':
      return u'I';
    case u'Ş':
    case u'Ș':
      return u'S';
    case u'Ţ':
    case u'Ț':
      return u'T';
    case u'Ç':
      return u'C';
    case u'È':
    case u'É':
    case u'Ê':
    case u'Ë':
      return u'E';
    case u'Ñ':
      return u'N';
    case u'Ò':
    case u'Ó':
    case u'Ô':
    case u'Ö':
      return u'O';
    case u'Ù':
    case u'Ú':
    case u'Û':
    case u'Ü':
      return u'U';
    default:
      return 0;
  }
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
