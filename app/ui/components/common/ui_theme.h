#pragma once

#include <gtkmm.h>
#include <sigc++/sigc++.h>

#include <compare>
#include <string>
#include <string_view>

#include "app/defines/app_theme.h"
#include "app/defines/tab_themes.h"

namespace quorvel::ui {

// The theme the widgets draw with right now, the colour style for the module colour sets and the
// layout settings the primitives read. One per process; the application root (or the gallery)
// feeds it from ThemeProvider and the settings.
class UiTheme {
 public:
  static UiTheme& instance();

  // The colours the kit paints with right now: during a switch, between the old and new theme.
  const AppTheme& theme() const { return theme_; }
  // Where the current switch ends (what the CSS already shows).
  const AppTheme& targetTheme() const { return target_; }
  ColorStyle colorStyle() const { return colorStyle_; }
  Brightness brightness() const { return theme_.brightness; }

  // Applies the theme to every widget through generated CSS, loaded once per switch; with
  // `animate`, the colours the kit paints itself move from the current theme to the new one over
  // 200 ms on `clockOwner`'s frame clock (standard widgets take the new CSS at once).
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

  // The factor every font size of the kit's CSS is drawn at (the desktop's text scale); a change
  // reloads the CSS.
  double textScale() const { return textScale_; }
  void setTextScale(double factor);

  // How often the CSS was replaced (each replacement restyles every widget).
  int cssLoads() const { return cssLoads_; }

  // Emitted after every change, including each animation frame.
  sigc::signal<void()>& signalChanged() { return changed_; }

  static constexpr int kSwitchDurationMs = 200;

 private:
  UiTheme();
  void loadCss(const AppTheme& theme);
  void paint(const AppTheme& theme);

  AppTheme theme_;
  AppTheme target_;
  int cssLoads_ = 0;
  std::string loadedCss_;
  double textScale_ = 1.0;
  ColorStyle colorStyle_ = ColorStyle::colored;
  double breakpoint_ = 800;
  AddButtonGesture addButtonGesture_ = AddButtonGesture::addThenCapture;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  sigc::signal<void()> changed_;
};

// The CSS that paints standard and own widgets in the theme's colours; its font sizes (the base
// text 14 px) are multiplied by `textScale`.
std::string themeCss(const AppTheme& theme, double textScale = 1.0);

// Loads `css` into the provider. CSS that does not parse is logged with GTK's reason under `name`
// ("the theme's stylesheet"), and `fallback` is loaded instead: CSS that loaded before, or "" for
// the desktop's default look. False when the fallback was taken.
bool loadCssOrFallback(const Glib::RefPtr<Gtk::CssProvider>& provider, const std::string& css,
                       const std::string& fallback, std::string_view name);

// How a tag's chip looks: a wash of the tag's colour, edged in that colour, rounded.
struct TagChipLook {
  double fillAlpha = 0.22;
  int fontPx = 10;
  bool padded = true;
  auto operator<=>(const TagChipLook&) const = default;
};
// Styles a label as the chip of a tag of colour `tag`; the styles are shared between chips.
void styleTagChip(Gtk::Widget& label, color::Argb tag, TagChipLook look = {});

}  // namespace quorvel::ui
