#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorvel::color {

// Colours are 32-bit ARGB values, alpha in the top byte.
using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

constexpr int alphaOf(Argb c) { return static_cast<int>((c >> 24) & 0xFF); }
constexpr int redOf(Argb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int greenOf(Argb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(Argb c) { return static_cast<int>(c & 0xFF); }
constexpr Argb argbFromRgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<Argb>(r & 0xFF) << 16) | (static_cast<Argb>(g & 0xFF) << 8) |
         static_cast<Argb>(b & 0xFF);
}

// The colour with its alpha replaced (not multiplied) by `alpha` in 0..1.
Argb withAlpha(Argb c, double alpha);
// Ordinary source-over compositing of `fg` onto `bg`.
Argb alphaBlend(Argb fg, Argb bg);
// Component-wise linear interpolation, alpha included.
Argb lerpArgb(Argb a, Argb b, double t);

// sRGB component 0..255 to linear 0..100 and back (rounded, clamped).
double linearized(int component);
int delinearized(double linear);
Argb argbFromLinrgb(const Vec3& linrgb);
Vec3 xyzFromArgb(Argb argb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);

// Relative luminance 0..1 and the contrast ratio (lighter + 0.05) / (darker + 0.05).
double relativeLuminance(Argb c);
double contrastRatio(Argb a, Argb b);

// Hue in degrees, saturation and lightness in 0..1.
struct Hsl {
  double alpha = 1;
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
};
Hsl hslFromArgb(Argb c);
Argb argbFromHsl(const Hsl& hsl);

double sanitizeDegrees(double degrees);

// "#rrggbb", or "rgba(r,g,b,a)" when not opaque; for CSS.
std::string cssColor(Argb c);
// "#rrggbb" lower-case, alpha dropped.
std::string hexRgb(Argb c);

}  // namespace quorvel::color
