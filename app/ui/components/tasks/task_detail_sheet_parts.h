#pragma once

// What the task sheet's files share: its theme and its small widgets.

#include <gtkmm.h>

#include <string>

#include "app/defines/tab_themes.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui::task_sheet {

inline const TabTheme* theme() { return &TabThemes::blue; }

inline std::string textOf(Gtk::TextView& view) { return view.get_buffer()->get_text().raw(); }

inline Gtk::Button& iconButton(Gtk::Button& button, const char* icon, double size,
                               const std::string& tooltip) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.add(*Gtk::manage(new AppIcon(icon, size)));
  if (!tooltip.empty()) {
    button.set_tooltip_text(tooltip);
    button.get_accessible()->set_name(tooltip);
  }
  return button;
}

inline Gtk::Label* labelText(const std::string& text, bool dim = false) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (dim) label->get_style_context()->add_class("dim-label");
  return label;
}

}  // namespace quorvel::ui::task_sheet
