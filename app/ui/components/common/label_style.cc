#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {

void styleLabel(Gtk::Label& label, int size, std::optional<color::Argb> color, bool struck,
                bool bold) {
  Pango::AttrList attributes;
  auto sizeAttr = Pango::Attribute::create_attr_size_absolute(size * PANGO_SCALE);
  attributes.insert(sizeAttr);
  if (color) {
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
  if (bold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(weight);
  }
  label.set_attributes(attributes);
}

}  // namespace quorvel::ui
