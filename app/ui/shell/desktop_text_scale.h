#pragma once

#include <gtkmm.h>

namespace quorvel::ui {

// The factor the kit's text is drawn at: 14 px text shows at 12 px at the desktop's normal
// resolution (96) and follows its text scale in proportion. An unset resolution counts as 96.
double desktopTextScaleFactor(double resolution);

// Keeps the kit's font sizes at the desktop's text scale (the screen resolution its scaling
// setting sets) for as long as it lives, following every change of the resolution.
class DesktopTextScale {
 public:
  explicit DesktopTextScale(Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default());
  ~DesktopTextScale();
  DesktopTextScale(const DesktopTextScale&) = delete;
  DesktopTextScale& operator=(const DesktopTextScale&) = delete;

 private:
  void apply();

  Glib::RefPtr<Gdk::Screen> screen_;
  sigc::connection resolutionChanged_;
};

}  // namespace quorvel::ui
