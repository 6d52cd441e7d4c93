/*
 * Works out dialog and sheet colours from the current theme, and the blur and margins from the
 * route's progress and the layout.
 */
#include "app/defines/app_dialog_style.h"

#include <algorithm>

#include "app/defines/curves.h"

namespace quorvel {

Argb AppDialogStyle::background(const AppTheme& theme, const TabTheme* tabTheme, ColorStyle style) {
  const bool dark = theme.isDark();
  const TabTheme& set = TabThemes::effective(tabTheme, style, theme.brightness);
  const Argb tint = color::alphaBlend(color::withAlpha(set.accent, dark ? 0.12 : 0.08),
                                      dark ? 0xFF1E2126 : 0xFFF3F5F8);
  // The accent tints a fixed base first; the surface then veils that tint, and the opacity comes
  // last.
  const Argb mixed =
      color::alphaBlend(color::withAlpha(theme.colorScheme.surface, dark ? 0.05 : 0.12), tint);
  return color::withAlpha(mixed, 0.82);
}

Argb AppDialogStyle::sheetBackground(const AppTheme& theme) {
  const Argb bar = appSurfacesOf(theme).moduleBar;
  // Only lowers opacity: an opaque bar becomes 0.82, one at 0.45 stays.
  return color::alphaOf(bar) > color::alphaOf(color::withAlpha(bar, 0.82))
             ? color::withAlpha(bar, 0.82)
             : bar;
}

double AppDialogStyle::barrierBlurSigma(double t) {
  const double curved = curves::easeOut(std::clamp(t, 0.0, 1.0));
  // A negligible blur becomes exactly 0, which callers read as no layer.
  return curved <= 0.001 ? 0.0 : kBlurSigma * curved;
}

AppDialogStyle::Insets AppDialogStyle::adaptiveInsetPadding(bool compactLayout,
                                                            double desktopHorizontal) {
  const double h = compactLayout ? 20 : desktopHorizontal;
  return {h, 24, h, 24};
}

}  // namespace quorvel
