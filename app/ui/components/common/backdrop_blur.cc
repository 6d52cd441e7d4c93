/*
 * Softens a shrunken image by averaging its pixels along rows and then columns, three times over,
 * and stretches the result across the full area when painting. The running sum makes the cost of a
 * pass independent of the radius.
 */
#include "app/ui/components/common/backdrop_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvel::ui {
namespace {

// One horizontal or vertical running-sum box blur of radius r over premultiplied ARGB32.
void boxPass(std::uint8_t* data, int w, int h, int stride, int r, bool horizontal) {
  const int length = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  std::vector<std::uint32_t> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    auto px = [&](int i) -> std::uint32_t* {
      return horizontal ? reinterpret_cast<std::uint32_t*>(data + l * stride) + i
                        : reinterpret_cast<std::uint32_t*>(data + i * stride) + l;
    };
    // Works from a copy, because the loop below overwrites pixels whose old values still have to
    // leave the sum.
    for (int i = 0; i < length; ++i) line[i] = *px(i);
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](int i, int sign) {
      // Positions past either end repeat the edge pixel, so the window always holds 2r + 1 samples
      // and the borders do not darken.
      const std::uint32_t v = line[std::clamp(i, 0, length - 1)];
      for (int c = 0; c < 4; ++c) sum[c] += sign * static_cast<int>((v >> (c * 8)) & 0xFF);
    };
    for (int i = -r; i <= r; ++i) add(i, 1);
    const int window = 2 * r + 1;
    for (int i = 0; i < length; ++i) {
      std::uint32_t out = 0;
      for (int c = 0; c < 4; ++c) out |= static_cast<std::uint32_t>(sum[c] / window) << (c * 8);
      *px(i) = out;
      // Slides the window on by one pixel: with r = 2 at i = 10 it covers 8 to 12, so 13 enters
      // and 8 leaves.
      add(i + r + 1, 1);
      add(i - r, -1);
    }
  }
}

}  // namespace

void blurBackdrop(const Cairo::RefPtr<Cairo::ImageSurface>& small, double sigma) {
  small->flush();
  const int w = small->get_width();
  const int h = small->get_height();
  // Three box passes of width ~ sigma * sqrt(12 / 3) approximate the Gaussian.
  const int r = std::max(1, static_cast<int>(std::lround(sigma / kBackdropScale)));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(small->get_data(), w, h, small->get_stride(), r, true);
    boxPass(small->get_data(), w, h, small->get_stride(), r, false);
  }
  small->mark_dirty();
}

void paintBlurred(const Cairo::RefPtr<Cairo::Context>& cr,
                  const Cairo::RefPtr<Cairo::ImageSurface>& blurred, int width, int height,
                  double alpha) {
  cr->save();
  cr->scale(static_cast<double>(width) / blurred->get_width(),
            static_cast<double>(height) / blurred->get_height());
  cr->set_source(blurred, 0, 0);
  auto pattern = cr->get_source();
  // Without padding, the enlarged border pixels would blend with the transparency outside the
  // image and leave a faded rim.
  pattern->set_extend(Cairo::EXTEND_PAD);
  cr->paint_with_alpha(alpha);
  cr->restore();
}

}  // namespace quorvel::ui
