#pragma once

#include <array>

#include "app/common/color/color_utils.h"
#include "app/defines/color_style.h"

namespace quorvel {

using color::Argb;

// The colour set of a module: its left menu, add button, tab, text buttons and dialogs.
struct TabTheme {
  std::array<Argb, 2> gradient;  // top, bottom
  Argb accent;
  Argb secondaryAccent;
  Argb textColor;
  Argb mutedTextColor;
  Argb selectedColor;
  Argb dividerColor;
  Argb iconColor;
  bool neutral;

  // The left-menu panel's vertical gradient, top first.
  std::array<Argb, 2> panelColors() const { return gradient; }
  bool operator==(const TabTheme&) const = default;
};

struct TabThemes {
  static const TabTheme blue, green, orange, cyan, red, yellow, grey, black, neutralDark,
      neutralLight;

  // The set of a module (index of `AppModule`) under a colour style and brightness.
  static const TabTheme& resolve(ColorStyle style, int moduleIndex, Brightness brightness);

  // The set a component shows when handed `given` by its module: the given one under `colored`
  // (blue when none was given), the style's own set otherwise.
  static const TabTheme& effective(const TabTheme* given, ColorStyle style, Brightness brightness);
};

}  // namespace quorvel
