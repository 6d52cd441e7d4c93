#pragma once

#include "app/common/color/color_utils.h"

namespace quorvel::color {

// The fixed viewing conditions the colour system works in: D65 white, a mid-grey background,
// average surround, adapting luminance of a dim room.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
  Vec3 rgbD;

  static const ViewingConditions& standard();
};

// CAM16 appearance correlates of a colour.
struct Cam16 {
  double hue = 0;  // degrees
  double chroma = 0;
  double j = 0;  // lightness

  static Cam16 fromArgb(Argb argb);
};

// Hue and chroma from CAM16, tone from L* of CIELAB. Building one from the three values finds the
// sRGB colour with exactly that hue and tone and the closest reachable chroma.
class Hct {
 public:
  static Hct fromArgb(Argb argb);
  static Argb solve(double hue, double chroma, double tone);

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  double tone() const { return tone_; }
  Argb argb() const { return argb_; }

 private:
  double hue_ = 0, chroma_ = 0, tone_ = 0;
  Argb argb_ = 0xFF000000;
};

}  // namespace quorvel::color
