#pragma once

#include <gtkmm.h>
#include <sigc++/sigc++.h>

#include <string>

#include "app/defines/app_theme.h"
#include "app/defines/tab_themes.h"

namespace quorvel::ui {

// The theme the widgets draw with right now, the colour style for the module colour sets and the
// layout settings the primitives read. One per process; the application root (or the gallery)
// feeds it from ThemeProvider and the settings.
class UiTheme {
 public:
  static UiTheme& instance();

  const AppTheme& theme() const { return theme_; }
  ColorStyle colorStyle() const { return colorStyle_; }
  Brightness brightness() const { return theme_.brightness; }

  // Applies the theme to every widget through generated CSS; with `animate`, the colours move
  // from the current theme to the new one over 200 ms on `clockOwner`'s frame clock.
  void setTheme(const AppTheme& theme, bool animate = false, Gtk::Widget* clockOwner = nullptr);
  void setColorStyle(ColorStyle style);

  // The set a component shows when handed `given` by its module.
  const TabTheme& effectiveTabTheme(const TabTheme* given) const {
    return TabThemes::effective(given, colorStyle_, theme_.brightness);
  }

  // The layout and gesture settings the primitives read (seeded from the settings store).
  double desktopLayoutBreakpoint() const { return breakpoint_; }
  void setDesktopLayoutBreakpoint(double breakpoint) { breakpoint_ = breakpoint; }
  AddButtonGesture addButtonGesture() const { return addButtonGesture_; }
  void setAddButtonGesture(AddButtonGesture gesture) {
    addButtonGesture_ = gesture;
    changed_.emit();
  }

  // Emitted after every change, including each animation frame.
  sigc::signal<void()>& signalChanged() { return changed_; }

  static constexpr int kSwitchDurationMs = 200;

 private:
  UiTheme();
  void apply(const AppTheme& theme);

  AppTheme theme_;
  ColorStyle colorStyle_ = ColorStyle::colored;
  double breakpoint_ = 800;
  AddButtonGesture addButtonGesture_ = AddButtonGesture::addThenCapture;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  sigc::signal<void()> changed_;
};

// The CSS that paints standard and own widgets in the theme's colours.
std::string themeCss(const AppTheme& theme);

}  // namespace quorvel::ui
