#include "app/ui/components/common/label_style.h"

#include <cmath>

namespace quorvel::ui {

void setLabelFont(Gtk::Label& label, double px, int weight, bool struckThrough) {
  Pango::AttrList attrs;
  if (px > 0) {
    auto size = Pango::Attribute::create_attr_size_absolute(
        static_cast<int>(std::lround(px * PANGO_SCALE)));
    attrs.insert(size);
  }
  auto bold = Pango::Attribute::create_attr_weight(Pango::Weight(weight));
  attrs.insert(bold);
  if (struckThrough) {
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attrs.insert(strike);
  }
  label.set_attributes(attrs);
}

}  // namespace quorvel::ui
