/*
 * Sets the font, colour, wrapping and cutting of labels. setLabelFont and styleLabel both replace
 * the label's whole attribute list, so the later call wins entirely: setLabelFont after styleLabel
 * drops the colour. The wrapping and ellipsis helpers set label properties instead and leave those
 * attributes alone.
 */
#include "app/ui/components/common/label_style.h"

#include <cmath>

namespace quorvel::ui {
namespace {

// Every attribute is set at once: a label keeps one attribute list.
void applyLabelAttributes(Gtk::Label& label, double px, std::optional<int> weight,
                          std::optional<color::Argb> color, bool struck) {
  // What is not inserted below stays inherited.
  Pango::AttrList attributes;
  if (px > 0) {
    // Pango counts in units of 1/1024, so 12 px becomes 12288; an absolute size is not scaled by
    // the font resolution.
    auto size = Pango::Attribute::create_attr_size_absolute(
        static_cast<int>(std::lround(px * PANGO_SCALE)));
    attributes.insert(size);
  }
  if (weight) {
    auto bold = Pango::Attribute::create_attr_weight(Pango::Weight(*weight));
    attributes.insert(bold);
  }
  if (color) {
    // Multiplying by 257 spreads 8 bits over 16: 0 stays 0 and 255 becomes 65535. Alpha is not
    // used.
    auto fg =
        Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(*color) * 257),
                                                 static_cast<guint16>(color::greenOf(*color) * 257),
                                                 static_cast<guint16>(color::blueOf(*color) * 257));
    attributes.insert(fg);
  }
  if (struck) {
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attributes.insert(strike);
  }
  label.set_attributes(attributes);
}

}  // namespace

void setLabelFont(Gtk::Label& label, double px, int weight, bool struckThrough) {
  applyLabelAttributes(label, px, weight, std::nullopt, struckThrough);
}

void styleLabel(Gtk::Label& label, int size, std::optional<color::Argb> color, bool struck,
                bool bold) {
  applyLabelAttributes(label, size, bold ? std::optional<int>(Pango::WEIGHT_BOLD) : std::nullopt,
                       color, struck);
}

void wrapLeft(Gtk::Label& label, int maxWidthChars) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_max_width_chars(maxWidthChars);
}

Gtk::Label* wrappedLabel(const std::string& text, int maxWidthChars) {
  // Managed, so the container it is added to owns it.
  auto* label = Gtk::manage(new Gtk::Label(text));
  wrapLeft(*label, maxWidthChars);
  return label;
}

void wrapCentred(Gtk::Label& label) {
  // Justification centres the lines against each other; the default xalign of 0.5 centres the
  // whole text.
  label.set_justify(Gtk::JUSTIFY_CENTER);
  label.set_line_wrap(true);
}

void ellipsizeEnd(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
}

Gtk::Label* ellipsizedLabel(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  ellipsizeEnd(*label);
  return label;
}

}  // namespace quorvel::ui
