#pragma once

#include "app/defines/app_theme.h"
#include "app/defines/tab_themes.h"

namespace quorvel {

// Colours and sizes shared by dialogs, sheets and buttons; the widgets in app/ui draw with them.
struct AppDialogStyle {
  static constexpr double kCornerRadius = 4;
  // The toolkit's own (alert) dialogs.
  static constexpr double kAlertCornerRadius = 8;
  static constexpr double kBlurSigma = 12;
  static constexpr int kDialogTransitionMs = 220;
  static constexpr int kGeneralDialogTransitionMs = 240;
  static constexpr double kSheetMaxWidth = 640;
  static constexpr Argb kButtonTextColor = 0xFF2196F3;
  static constexpr Argb kRedTextColor = 0xFFF44336;
  static constexpr Argb kAddButtonShadow = 0x44000000;

  // The translucent, module-tinted dialog background.
  static Argb background(const AppTheme& theme, const TabTheme* tabTheme, ColorStyle style);
  // The bottom sheet panel: the module bar colour, at most 0.82 opaque.
  static Argb sheetBackground(const AppTheme& theme);
  // Barrier blur sigma at the route's animation value t; 0 means no blur layer at all.
  static double barrierBlurSigma(double t);

  struct Insets {
    double left, top, right, bottom;
    bool operator==(const Insets&) const = default;
  };
  static Insets adaptiveInsetPadding(bool compactLayout, double desktopHorizontal = 40);
};

}  // namespace quorvel
