/*
 * Converts packed ARGB colours to linear light, XYZ, L*, HSL and CSS text, in part with a way
 * back, and blends, mixes and compares them. The functions are pure and share no state, so they
 * can be called in any order. Lightness runs through a chain: bytes are linearised to 0..100, a
 * matrix row gives Y, and the Lab curve turns Y into L*. The way back from L* yields a grey.
 * Computed channels are rounded and clamped to a byte by clampByte.
 */
#include "app/common/color/color_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/common/text/number_text.h"

namespace quorvel::color {
namespace {

constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};

int clampByte(double v) { return static_cast<int>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// The two branches meet at e: the cube root of 216/24389 is 6/29, and (8 + 16) / 116 is the same
// 0.2069. Changing one constant alone would put a step into L*.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  // The test is on the cubed value so that the switch happens at the same point as in labF.
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double luminanceChannel(int c) {
  const double v = c / 255.0;
  // For byte input this picks the same branch as linearized despite the other threshold: 10
  // (0.0392) is linear in both, 11 (0.0431) a power in both.
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double hueToRgb(double p, double q, double t) {
  // One wrap each way is enough for a hue of 0..360, where argbFromHsl passes t between -1/3 and
  // 4/3.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

Argb withAlpha(Argb c, double alpha) {
  return (c & 0x00FFFFFFu) |
         (static_cast<Argb>(clampByte(std::clamp(alpha, 0.0, 1.0) * 255)) << 24);
}

Argb alphaBlend(Argb fg, Argb bg) {
  const double fa = alphaOf(fg) / 255.0;
  const double ba = alphaOf(bg) / 255.0;
  const double outA = fa + ba * (1 - fa);
  // Two fully transparent colours would otherwise divide by zero in mix.
  if (outA <= 0) return 0;
  // Channels are not premultiplied, so the weighted sum is divided by the resulting alpha. White
  // at alpha 128 over opaque black gives outA 1 and 255 * 128/255 = 128.
  auto mix = [&](int f, int b) { return clampByte((f * fa + b * ba * (1 - fa)) / outA); };
  return (static_cast<Argb>(clampByte(outA * 255)) << 24) |
         (static_cast<Argb>(mix(redOf(fg), redOf(bg))) << 16) |
         (static_cast<Argb>(mix(greenOf(fg), greenOf(bg))) << 8) |
         static_cast<Argb>(mix(blueOf(fg), blueOf(bg)));
}

Argb lerpArgb(Argb a, Argb b, double t) {
  // t is not limited to 0..1; beyond it the line is extended and each channel clamped.
  auto mix = [t](int x, int y) { return clampByte(x + (y - x) * t); };
  return (static_cast<Argb>(mix(alphaOf(a), alphaOf(b))) << 24) |
         (static_cast<Argb>(mix(redOf(a), redOf(b))) << 16) |
         (static_cast<Argb>(mix(greenOf(a), greenOf(b))) << 8) |
         static_cast<Argb>(mix(blueOf(a), blueOf(b)));
}

double linearized(int component) {
  const double normalized = component / 255.0;
  if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
  return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear) {
  const double normalized = linear / 100.0;
  const double delin = normalized <= 0.0031308 ? normalized * 12.92
                                               : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return clampByte(delin * 255.0);
}

Argb argbFromLinrgb(const Vec3& linrgb) {
  return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Vec3 xyzFromArgb(Argb argb) {
  const Vec3 lin{linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
  Vec3 out{};
  for (int i = 0; i < 3; ++i) {
    out[i] = kSrgbToXyz[i][0] * lin[0] + kSrgbToXyz[i][1] * lin[1] + kSrgbToXyz[i][2] * lin[2];
  }
  return out;
}

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(Argb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

Argb argbFromLstar(double lstar) {
  // One value serves all three channels because the weights of the Y row add up to 1, so a grey's
  // linear level equals its Y. L* 50 gives Y 18.42 and byte 119.
  const int c = delinearized(yFromLstar(lstar));
  return argbFromRgb(c, c, c);
}

double relativeLuminance(Argb c) {
  return 0.2126 * luminanceChannel(redOf(c)) + 0.7152 * luminanceChannel(greenOf(c)) +
         0.0722 * luminanceChannel(blueOf(c));
}

double contrastRatio(Argb a, Argb b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Hsl hslFromArgb(Argb c) {
  const double r = redOf(c) / 255.0, g = greenOf(c) / 255.0, b = blueOf(c) / 255.0;
  const double maxC = std::max({r, g, b});
  const double minC = std::min({r, g, b});
  const double delta = maxC - minC;
  Hsl hsl;
  hsl.alpha = alphaOf(c) / 255.0;
  hsl.lightness = (maxC + minC) / 2;
  // A grey has no hue; leaving here keeps hue and saturation at 0 and avoids dividing by delta.
  if (delta == 0) return hsl;
  hsl.saturation = hsl.lightness == 1.0 ? 0.0 : delta / (1 - std::abs(2 * hsl.lightness - 1));
  double hue;
  if (maxC == r) {
    hue = 60 * std::fmod((g - b) / delta, 6);
  } else if (maxC == g) {
    hue = 60 * ((b - r) / delta + 2);
  } else {
    hue = 60 * ((r - g) / delta + 4);
  }
  // With red largest and blue above green the hue is negative: (255, 0, 128) gives about -30,
  // stored as 330.
  hsl.hue = sanitizeDegrees(hue);
  return hsl;
}

Argb argbFromHsl(const Hsl& hsl) {
  const double l = std::clamp(hsl.lightness, 0.0, 1.0);
  const double s = std::clamp(hsl.saturation, 0.0, 1.0);
  double r = l, g = l, b = l;
  if (s > 0) {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    // The hue is not normalised here, and hueToRgb wraps just once, so callers should pass 0..360.
    const double h = hsl.hue / 360.0;
    r = hueToRgb(p, q, h + 1.0 / 3);
    g = hueToRgb(p, q, h);
    b = hueToRgb(p, q, h - 1.0 / 3);
  }
  return withAlpha(argbFromRgb(clampByte(r * 255), clampByte(g * 255), clampByte(b * 255)),
                   hsl.alpha);
}

double sanitizeDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

std::string cssColor(Argb c) {
  char buf[48];
  if (alphaOf(c) == 0xFF) {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", redOf(c), greenOf(c), blueOf(c));
  } else {
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,", redOf(c), greenOf(c), blueOf(c));
    return buf + formatFixedNumber(alphaOf(c) / 255.0, 3) + ")";
  }
  return buf;
}

std::string hexRgb(Argb c) {
  // Exactly "#rrggbb" and its terminator; the channel helpers mask to 8 bits, so each prints as
  // two digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", redOf(c), greenOf(c), blueOf(c));
  return buf;
}

}  // namespace quorvel::color
