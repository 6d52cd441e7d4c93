#pragma once

#include "app/common/color/hct.h"

namespace quorvel::color {

// All tones of one hue and chroma; tone 0 is black, 100 white.
class TonalPalette {
 public:
  TonalPalette() = default;
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  Argb tone(double tone) const { return Hct::solve(hue_, chroma_, tone); }

 private:
  double hue_ = 0;
  double chroma_ = 0;
};

}  // namespace quorvel::color
