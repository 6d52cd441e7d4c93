#pragma once

#include <gtkmm.h>

namespace quorvel::ui {

// The label's font as Pango attributes: `px` logical pixels (0 keeps the inherited size), the
// weight (400 regular, 700 bold) and an optional strike-through.
void setLabelFont(Gtk::Label& label, double px, int weight, bool struckThrough = false);

}  // namespace quorvel::ui
