#include "app/ui/shell/today_button.h"

#include <glibmm/datetime.h>

namespace quorvel::ui {

TodayButton::TodayButton(std::function<void()> onTap, std::function<void()> onLongPress)
    : onTap_(std::move(onTap)), onLongPress_(std::move(onLongPress)) {
  set_name("main-top-bar-today");
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("today-button");
  face_.add(icon_);
  Pango::AttrList attrs;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attrs.insert(weight);
  auto size = Pango::Attribute::create_attr_size_absolute(10 * PANGO_SCALE);
  attrs.insert(size);
  day_.set_attributes(attrs);
  day_.set_halign(Gtk::ALIGN_CENTER);
  day_.set_valign(Gtk::ALIGN_CENTER);
  // Centred, then 5 px below the icon's centre.
  day_.set_margin_top(10);
  face_.add_overlay(day_);
  // The overlay gives the day its own input window above the button's: without this, a press on
  // the middle of the button lands on the label and the button sees no click.
  face_.set_overlay_pass_through(day_, true);
  add(face_);

  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  longPress_->signal_pressed().connect([this](double, double) {
    // Claimed: the release that follows is no tap.
    longPress_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    if (onLongPress_) onLongPress_();
  });
  secondary_ = Gtk::GestureMultiPress::create(*this);
  secondary_->set_button(GDK_BUTTON_SECONDARY);
  secondary_->signal_pressed().connect([this](int, double, double) {
    if (onLongPress_) onLongPress_();
  });
  refreshDay();
}

void TodayButton::refreshDay() {
  day_.set_text(std::to_string(Glib::DateTime::create_now_local().get_day_of_month()));
}

}  // namespace quorvel::ui
