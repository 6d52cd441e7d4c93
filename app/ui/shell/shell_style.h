#pragma once

#include <gtkmm.h>

#include <string>

#include "app/defines/app_theme.h"
#include "app/defines/color_style.h"

namespace quorvel::ui {

// The colours of the main view's own parts (top bar, module bar and its tabs, left menu panels),
// from the theme and the colour style.
std::string shellCss(const AppTheme& theme, ColorStyle style);

// Keeps the shell's CSS on the screen in step with the kit's theme; reloads only when the target
// theme or the colour style changed, never for each frame of a theme switch.
class ShellStyle {
 public:
  ShellStyle();
  ~ShellStyle();
  ShellStyle(const ShellStyle&) = delete;
  ShellStyle& operator=(const ShellStyle&) = delete;

 private:
  void refresh();

  Glib::RefPtr<Gtk::CssProvider> provider_;
  std::string loaded_;
  sigc::connection themeChanged_;
};

}  // namespace quorvel::ui
