/*
 * Lays out a single centred arc that redraws itself on the toolkit's frame clock, so it turns for
 * as long as the view is shown.
 */
#include "app/ui/views/root/startup_view.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/common/cairo_paint.h"

namespace quorvel::ui {

namespace {

constexpr int kIndicatorSize = 36;
constexpr double kIndicatorLine = 3.5;

}  // namespace

StartupView::StartupView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("app-root");
  set_name("startup-view");
  pack_start(indicator_, true, true);
  show_all_children();
}

StartupView::Indicator::Indicator() {
  set_size_request(kIndicatorSize, kIndicatorSize);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  get_accessible()->set_role(Atk::ROLE_ANIMATION);
  add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Frame time is in microseconds: 12,250,000 gives 12.25 s and a phase of 0.25, a quarter of
    // the turn.
    phase_ = std::fmod(clock->get_frame_time() / 1e6, 1.0);
    queue_draw();
    return true;
  });
}

bool StartupView::Indicator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  cr->set_line_width(kIndicatorLine);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  // The stroke straddles the radius, so half the line width is kept free: at 36 px, (36 - 3.5) / 2
  // = 16.25, and the outer edge falls at 18.
  progressArc(cr, w / 2, h / 2, (std::min(w, h) - kIndicatorLine) / 2, phase_);
  return true;
}

}  // namespace quorvel::ui
