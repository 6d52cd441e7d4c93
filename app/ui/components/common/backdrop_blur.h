#pragma once

#include <cairomm/cairomm.h>

namespace quorvel::ui {

// Backdrops are drawn at this fraction of their size: the blur hides the detail, and drawing the
// widgets behind at full size cost more than the dialog over them.
constexpr int kBackdropScale = 4;

// Blurs, in place, a backdrop drawn at 1 / kBackdropScale of its size, approximating a Gaussian
// of `sigma` full-size pixels (three box passes).
void blurBackdrop(const Cairo::RefPtr<Cairo::ImageSurface>& small, double sigma);

// Paints a blurred backdrop over the whole of `width` x `height` at `alpha`.
void paintBlurred(const Cairo::RefPtr<Cairo::Context>& cr,
                  const Cairo::RefPtr<Cairo::ImageSurface>& blurred, int width, int height,
                  double alpha);

}  // namespace quorvel::ui
