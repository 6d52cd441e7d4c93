#pragma once

#include <gtkmm.h>

#include <optional>

#include "app/common/color/color_utils.h"

namespace quorvel::ui {

// Text size (px), colour, strike-through and weight of a label, as Pango attributes.
void styleLabel(Gtk::Label& label, int size, std::optional<color::Argb> color, bool struck = false,
                bool bold = false);

}  // namespace quorvel::ui
