#pragma once

#include <cairomm/cairomm.h>

namespace quorvel::ui {

// A blurred copy of `source` that approximates a Gaussian of `sigma` (three box passes over a
// quarter-size copy), scaled back to the source size when drawn with `paintBlurred`.
Cairo::RefPtr<Cairo::ImageSurface> blurredCopy(const Cairo::RefPtr<Cairo::ImageSurface>& source,
                                               double sigma);

// Paints a surface from `blurredCopy` over the whole of `width` x `height` at `alpha`.
void paintBlurred(const Cairo::RefPtr<Cairo::Context>& cr,
                  const Cairo::RefPtr<Cairo::ImageSurface>& blurred, int width, int height,
                  double alpha);

}  // namespace quorvel::ui
