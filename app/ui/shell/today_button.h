#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

// The top bar's Today button: a calendar icon with the day of the month written over it. A tap
// runs `onTap`; a long press or a right click runs `onLongPress`.
class TodayButton : public Gtk::Button {
 public:
  TodayButton(std::function<void()> onTap, std::function<void()> onLongPress);

  // Takes today's day of the month again.
  void refreshDay();
  const Gtk::Label& dayLabel() const { return day_; }

 private:
  std::function<void()> onTap_;
  std::function<void()> onLongPress_;
  Gtk::Overlay face_;
  AppIcon icon_{"calendar_today", 26};
  Gtk::Label day_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  Glib::RefPtr<Gtk::GestureMultiPress> secondary_;
};

}  // namespace quorvel::ui
