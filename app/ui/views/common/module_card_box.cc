/*
 * Paints the rounded, coloured background of a module item's row or card and the outline of a
 * hovering drop. The colour is looked up at each draw, so a new theme needs only a redraw. The
 * drop state arrives as a style class, which is either faded through the animation or read
 * directly while drawing.
 */
#include "app/ui/views/common/module_card_box.h"

#include <algorithm>
#include <climits>

#include "app/defines/task_colors.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

color::Argb taskColorOf(std::optional<int64_t> colorKey, const AppTheme& theme) {
  std::optional<int> key;
  // A key outside the int range counts as no colour. Narrowed unchecked, 4294967297 would turn
  // into 1 and pick that key's scheme.
  if (colorKey && *colorKey >= INT32_MIN && *colorKey <= INT32_MAX)
    key = static_cast<int>(*colorKey);
  if (const TaskColorScheme* scheme = key ? taskColorForKey(key) : nullptr) {
    return theme.isDark() ? scheme->dark : scheme->light;
  }
  return theme.colorScheme.surfaceContainerLow;
}

void paintDropOutline(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius, double strength) {
  cr->save();
  // A stroke is centred on its path, so half of the 1.5 width is kept free on each side. At width
  // 100 the path runs from 0.75 to 99.25 and the ink from 0 to 100.
  cr->translate(0.75, 0.75);
  roundedRectPath(cr, width - 1.5, height - 1.5, radius, radius);
  const color::Argb primary = UiTheme::instance().theme().colorScheme.primary;
  cr->set_source_rgba(color::redOf(primary) / 255.0, color::greenOf(primary) / 255.0,
                      color::blueOf(primary) / 255.0,
                      std::clamp(strength, 0.0, 1.0) * color::alphaOf(primary) / 255.0);
  cr->set_line_width(1.5);
  cr->stroke();
  cr->restore();
}

ModuleCardBox::ModuleCardBox(double radius, Outline outline)
    : radius_(radius), outline_(outline), outlineShown_(outline.fadeMs) {
  set_visible_window(false);
  set_app_paintable(true);
}

void ModuleCardBox::setColorKey(std::optional<int64_t> key) {
  if (key == colorKey_) return;
  colorKey_ = key;
  queue_draw();
}

void ModuleCardBox::on_style_updated() {
  Gtk::EventBox::on_style_updated();
  // Without a fade, on_draw reads the class itself and hovered_ stays unused.
  if (outline_.fadeMs <= 0) return;
  // The drop target's class comes and goes with a hovering drag.
  const bool hovered = get_style_context()->has_class("app-drop-target");
  if (hovered == hovered_) return;
  hovered_ = hovered;
  outlineShown_.animateTo(*this, hovered ? 1.0 : 0.0, [this](double) { queue_draw(); });
}

bool ModuleCardBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  roundedRectPath(cr, w, h, radius_, radius_);
  // Keeping the path lets the fill below reuse it, while the clip also rounds off the children's
  // corners. It is lifted before the outline, which has its own radius.
  cr->clip_preserve();
  setSourceArgb(cr, taskColorOf(colorKey_, UiTheme::instance().theme()));
  cr->fill();
  Gtk::EventBox::on_draw(cr);
  cr->restore();
  const double strength = outline_.fadeMs > 0
                              ? outlineShown_.value()
                              : (get_style_context()->has_class("app-drop-target") ? 1.0 : 0.0);
  if (strength > 0) paintDropOutline(cr, w, h, outline_.radius, strength);
  return false;
}

}  // namespace quorvel::ui
