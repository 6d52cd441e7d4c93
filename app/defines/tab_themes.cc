/*
 * Holds the fixed colour sets and picks one by colour style. Components go through effective(),
 * which keeps the set handed in under the `colored` style and otherwise defers to resolve(). The
 * results are references, to these constants or to the caller's own set, so nothing is copied.
 */
#include "app/defines/tab_themes.h"

namespace quorvel {
namespace {

// Fills in what the coloured sets share, so they differ only in gradient and the two accents. The
// arguments follow the field order of TabTheme.
constexpr TabTheme colourful(Argb top, Argb bottom, Argb accent, Argb secondary) {
  return {{top, bottom}, accent,     secondary,  0xFFEFEFEF, 0xAAEFEFEF,
          0x33FFFFFF,    0x24FFFFFF, 0xFFEFEFEF, false};
}

}  // namespace

const TabTheme TabThemes::blue = colourful(0xFF398BFF, 0xFF0945A6, 0xFF4897FF, 0xFF577AFF);
const TabTheme TabThemes::green = colourful(0xFF3A8B3D, 0xFF1B5E20, 0xFF5CAC60, 0xFF5DAE61);
const TabTheme TabThemes::orange = colourful(0xFFBD7100, 0xFF983500, 0xFFDC8E18, 0xFFCA7901);
const TabTheme TabThemes::cyan = colourful(0xFF00ACC1, 0xFF006064, 0xFF26C6DA, 0xFF00BCD4);
const TabTheme TabThemes::red = colourful(0xFFC43329, 0xFF781111, 0xFFEF5350, 0xFFEF5350);
const TabTheme TabThemes::yellow = colourful(0xFFBCA900, 0xFFA46C02, 0xFFFFCA28, 0xFFFDD835);
const TabTheme TabThemes::grey = colourful(0xFF616161, 0xFF424242, 0xFF9E9E9E, 0xFF757575);
const TabTheme TabThemes::black = colourful(0xFF212121, 0xFF000000, 0xFF757575, 0xFF424242);
// Both gradient stops are equal, which makes the panel a flat colour. Unlike the coloured sets,
// the icon colour here repeats the accent.
const TabTheme TabThemes::neutralDark = {{0xFF242426, 0xFF242426},
                                         0xFF0A84FF,
                                         0x1FFFFFFF,
                                         0xFFE8E8ED,
                                         0xFF98989F,
                                         0x17FFFFFF,
                                         0x1FFFFFFF,
                                         0xFF0A84FF,
                                         true};
const TabTheme TabThemes::neutralLight = {{0xFFECECEF, 0xFFECECEF},
                                          0xFF007AFF,
                                          0x1C000000,
                                          0xFF1D1D1F,
                                          0xFF6E6E73,
                                          0x12000000,
                                          0x1C000000,
                                          0xFF007AFF,
                                          true};

// The module index matters only under `colored`, and the brightness only under `neutral`.
const TabTheme& TabThemes::resolve(ColorStyle style, int moduleIndex, Brightness brightness) {
  switch (style) {
    case ColorStyle::colored:
      switch (moduleIndex) {
        case 1:
          return green;
        case 2:
          return orange;
        case 3:
          return cyan;
        case 4:
          return red;
        // Module 0 and any index outside 1..4 get blue.
        default:
          return blue;
      }
    case ColorStyle::blue:
      return blue;
    case ColorStyle::green:
      return green;
    case ColorStyle::orange:
      return orange;
    case ColorStyle::yellow:
      return yellow;
    case ColorStyle::red:
      return red;
    case ColorStyle::grey:
      return grey;
    case ColorStyle::black:
      return black;
    // The style is called teal but its set is named cyan, the same one module 3 gets.
    case ColorStyle::teal:
      return cyan;
    case ColorStyle::neutral:
      return brightness == Brightness::dark ? neutralDark : neutralLight;
  }
  // Reached only when `style` holds a value outside the enum, for instance one cast from a bad
  // number.
  return blue;
}

const TabTheme& TabThemes::effective(const TabTheme* given, ColorStyle style,
                                     Brightness brightness) {
  // The result may refer to the caller's object, which must then outlive its use.
  if (style == ColorStyle::colored) return given ? *given : blue;
  // The index 0 is a filler, since `colored` has already been handled.
  return resolve(style, 0, brightness);
}

}  // namespace quorvel
