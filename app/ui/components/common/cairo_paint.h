#pragma once

#include <cairomm/cairomm.h>

#include <cmath>

#include "app/common/color/color_utils.h"

namespace quorvel::ui {

inline void setSourceArgb(const Cairo::RefPtr<Cairo::Context>& cr, color::Argb c) {
  cr->set_source_rgba(color::redOf(c) / 255.0, color::greenOf(c) / 255.0, color::blueOf(c) / 255.0,
                      color::alphaOf(c) / 255.0);
}

// A rectangle from (0,0) with the top and the bottom corners rounded by their own radius.
inline void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h,
                            double topRadius, double bottomRadius) {
  cr->begin_new_sub_path();
  cr->arc(w - topRadius, topRadius, topRadius, -M_PI / 2, 0);
  cr->arc(w - bottomRadius, h - bottomRadius, bottomRadius, 0, M_PI / 2);
  cr->arc(bottomRadius, h - bottomRadius, bottomRadius, M_PI / 2, M_PI);
  cr->arc(topRadius, topRadius, topRadius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// The turning arc of a circular progress indicator, in the current source: three quarters of a
// circle starting at `phase` of a turn (0 to 1).
inline void progressArc(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy,
                        double radius, double phase) {
  const double start = phase * 2 * M_PI;
  cr->arc(cx, cy, radius, start, start + 1.5 * M_PI);
  cr->stroke();
}

}  // namespace quorvel::ui
