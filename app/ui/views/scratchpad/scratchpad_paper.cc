// The ruled paper under the scratchpad page's blocks.

#include "app/ui/views/scratchpad/scratchpad_view.h"

#include <cmath>

#include "app/models/app_module.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// The scratchpad's accent in the current colour style.
const TabTheme& paperTabTheme(const AppTheme& theme) {
  // The style and brightness are read at each call, so a theme change shows up in the accent that
  // on_draw compares.
  return TabThemes::resolve(UiTheme::instance().colorStyle(), appModuleIndex(AppModule::scratchpad),
                            theme.brightness);
}

}  // namespace

// The border keeps the child inside the sheet, clear of the 6 px the shadow takes on each side.
ScratchpadPaper::ScratchpadPaper() { set_border_width(kShadow); }

// The soft shadow, then the ruled gradient of a sheet of `w` by `h` less the shadow's border.
void ScratchpadPaper::paintPaper(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
  const AppTheme& theme = UiTheme::instance().theme();
  const TabTheme& tab = paperTabTheme(theme);
  // Rounded rectangles widening outwards, each fainter, a little below the sheet.
  for (int spread = kShadow; spread >= 1; --spread) {
    // With kShadow 6, spread 6 fills the full w by h at offset (0, 2) with alpha 0.0075, and
    // spread 1 fills w - 10 by h - 10 at (5, 7) with 0.045. The fills overlap, so the shadow
    // darkens towards the sheet.
    cr->save();
    cr->translate(kShadow - spread, kShadow - spread + kShadowDrop);
    roundedRectPath(cr, w - 2.0 * (kShadow - spread), h - 2.0 * (kShadow - spread), 4 + spread,
                    4 + spread);
    cr->set_source_rgba(0, 0, 0, 0.045 * (kShadow + 1 - spread) / kShadow);
    cr->fill();
    cr->restore();
  }
  cr->save();
  cr->translate(kShadow, kShadow);
  w -= 2.0 * kShadow;
  h -= 2.0 * kShadow;
  roundedRectPath(cr, w, h, 4, 4);
  // The clip ends the gradient, the ruling and the margin line at the rounded corners; the restore
  // at the end lifts it.
  cr->clip();
  auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
  const color::Argb surface = theme.colorScheme.surface;
  // The far corner is the surface with 6% of the accent blended in, so the text's background stays
  // close to the surface colour.
  const color::Argb toward = color::alphaBlend(color::withAlpha(tab.accent, 0.06), surface);
  gradient->add_color_stop_rgba(0, color::redOf(surface) / 255.0, color::greenOf(surface) / 255.0,
                                color::blueOf(surface) / 255.0, 1);
  gradient->add_color_stop_rgba(1, color::redOf(toward) / 255.0, color::greenOf(toward) / 255.0,
                                color::blueOf(toward) / 255.0, 1);
  cr->set_source(gradient);
  cr->paint();
  setSourceArgb(cr, color::withAlpha(theme.colorScheme.outline, 0.24));
  cr->set_line_width(1.0);
  // Lines fall at 26, 58, 90 and so on, short of h. The half pixel centres a 1 px line on a pixel
  // row, which keeps it from blurring over two.
  for (double y = kFirstLine; y < h; y += kLineGap) {
    cr->move_to(0, y + 0.5);
    cr->line_to(w, y + 0.5);
  }
  cr->stroke();
  setSourceArgb(cr, color::withAlpha(tab.accent, 0.24));
  cr->set_line_width(1.2);
  cr->move_to(kMarginX, 0);
  cr->line_to(kMarginX, h);
  cr->stroke();
  cr->restore();
}

bool ScratchpadPaper::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const AppTheme& theme = UiTheme::instance().theme();
  const TabTheme& tab = paperTabTheme(theme);
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  // These are the size and the theme values paintPaper reads. Another value used there must join
  // the tuple, or the kept picture goes stale when it changes.
  const auto drawnFor = std::make_tuple(width, height, theme.colorScheme.surface,
                                        theme.colorScheme.outline, tab.accent);
  if (!drawn_ || drawnFor_ != drawnFor) {
    drawnFor_ = drawnFor;
    drawn_.clear();
    if (get_window())
      drawn_ = get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, width, height);
    if (drawn_) paintPaper(Cairo::Context::create(drawn_), width, height);
  }
  if (drawn_) {
    cr->set_source(drawn_, 0, 0);
    cr->paint();
  } else {
    // Without a window or a surface the paper is painted straight into the frame, and the next
    // draw tries again to make the picture.
    paintPaper(cr, width, height);
  }
  // The base class draws the child, so it comes after the paper.
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace quorvel::ui
