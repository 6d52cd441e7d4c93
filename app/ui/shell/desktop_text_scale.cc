/*
 * Turns the screen resolution into one text factor and hands it to UiTheme at construction and
 * after each resolution signal.
 */
#include "app/ui/shell/desktop_text_scale.h"

#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

constexpr double kNormalResolution = 96;
constexpr double kBaseRatio = 12.0 / 14.0;

}  // namespace

double desktopTextScaleFactor(double resolution) {
  // Written as a negation so that NaN, as well as zero and negatives, falls back to 96.
  if (!(resolution > 0)) resolution = kNormalResolution;
  // At 120, 1.25 * 12/14 is about 1.071, so 14 px text shows at 15 px.
  return resolution / kNormalResolution * kBaseRatio;
}

DesktopTextScale::DesktopTextScale(Glib::RefPtr<Gdk::Screen> screen) : screen_(std::move(screen)) {
  if (screen_) {
    resolutionChanged_ =
        screen_->property_resolution().signal_changed().connect([this] { apply(); });
  }
  apply();
}

DesktopTextScale::~DesktopTextScale() { resolutionChanged_.disconnect(); }

void DesktopTextScale::apply() {
  UiTheme::instance().setTextScale(
      desktopTextScaleFactor(screen_ ? screen_->get_resolution() : kNormalResolution));
}

}  // namespace quorvel::ui
