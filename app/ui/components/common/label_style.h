#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/common/color/color_utils.h"

namespace quorvel::ui {

// The label's font as Pango attributes: `px` logical pixels (0 keeps the inherited size), the
// weight (400 regular, 700 bold) and an optional strike-through.
void setLabelFont(Gtk::Label& label, double px, int weight, bool struckThrough = false);

// Text size (px), colour, strike-through and weight of a label, as Pango attributes; without
// `bold` the weight is inherited.
void styleLabel(Gtk::Label& label, int size, std::optional<color::Argb> color, bool struck = false,
                bool bold = false);

// Text that wraps onto new lines, each starting at the left; `maxWidthChars` (-1: none) bounds the
// width the label asks for.
void wrapLeft(Gtk::Label& label, int maxWidthChars = -1);
// A managed label of `text`, wrapped as `wrapLeft`.
Gtk::Label* wrappedLabel(const std::string& text, int maxWidthChars = -1);
// Text that wraps onto new lines, each centred.
void wrapCentred(Gtk::Label& label);

// Text at the start of its line, cut with an ellipsis where it does not fit.
void ellipsizeEnd(Gtk::Label& label);
// A managed label of `text`, cut as `ellipsizeEnd`.
Gtk::Label* ellipsizedLabel(const std::string& text);

}  // namespace quorvel::ui
