#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/providers/theme_provider.h"

namespace quorvel::ui {

// Connects ThemeProvider and the desktop's light/dark preference to the widgets: whenever either
// changes, the theme on screen switches (animated over 200 ms once the root is shown).
// The desktop preference comes from the XDG settings portal ("color-scheme"), falling back to a
// GTK theme name that ends in "-dark".
class ThemeBinding {
 public:
  ThemeBinding(ThemeProvider& provider, Gtk::Widget& root);
  ~ThemeBinding();

  bool desktopPrefersDark() const { return desktopDark_; }
  // For tests and for platforms that report the preference another way.
  void setDesktopPrefersDark(bool dark);

 private:
  void apply(bool animate);
  void readPortal();

  ThemeProvider& provider_;
  Gtk::Widget& root_;
  bool desktopDark_ = false;
  sigc::connection providerChanged_;
  Glib::RefPtr<Gio::DBus::Proxy> portal_;
  // A call in flight keeps the proxy past the binding: its signal goes with the binding.
  sigc::connection portalChanged_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel::ui
