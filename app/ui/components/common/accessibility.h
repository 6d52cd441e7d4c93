#pragma once

#include <gtkmm.h>

#include <string>

namespace quorvel::ui {

// What assistive technology (and the end-to-end tests) see of a widget the kit draws itself: a
// role and a name. The kit's primitives set them once for every screen; screens only name what
// they build from plain widgets.
void setAccessible(Gtk::Widget& widget, AtkRole role, const std::string& name);
void setAccessibleName(Gtk::Widget& widget, const std::string& name);
// The name follows the widget's tooltip (icon-only buttons).
void nameFromTooltip(Gtk::Widget& widget);
// The tooltip, and the same text as the name, with the role (a control that shows only an icon).
void setTooltipAndName(Gtk::Widget& widget, AtkRole role, const std::string& text);
// The same, keeping the widget's own role (a plain button's).
void setTooltipAndName(Gtk::Widget& widget, const std::string& text);

// The text of the first label inside `widget` (depth first), or empty.
std::string firstLabelText(Gtk::Widget& widget);

std::string accessibleName(Gtk::Widget& widget);
AtkRole accessibleRole(Gtk::Widget& widget);

}  // namespace quorvel::ui
