#pragma once

#include <array>

#include "app/common/color/color_utils.h"

namespace quorvel {

using color::Argb;

// The colour roles of a Material Design 3 colour scheme.
struct ColorScheme {
  bool dark = false;
  Argb primary, onPrimary, primaryContainer, onPrimaryContainer;
  Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Argb error, onError, errorContainer, onErrorContainer;
  Argb background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
  Argb outline, outlineVariant, shadow, scrim;
  Argb inverseSurface, inverseOnSurface, inversePrimary, surfaceTint;
  Argb surfaceDim, surfaceBright;
  Argb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;

  // The default (tonal-spot) scheme generated from a seed colour at standard contrast.
  static ColorScheme fromSeed(Argb seed, bool dark);

  // Each role interpolated between this and `other` (for the animated theme switch).
  ColorScheme lerp(const ColorScheme& other, double t) const;
  bool operator==(const ColorScheme&) const = default;

  struct Role {
    const char* name;
    Argb ColorScheme::*member;
  };
  // Every role with its name, in declaration order.
  static const std::array<Role, 37>& roles();
};

}  // namespace quorvel
