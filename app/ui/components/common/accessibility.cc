/*
 * Reads and writes the role and name that a widget exposes through its ATK object. The setters
 * either give both or leave the role alone, and the tooltip variants use one text for tooltip and
 * name so that the two agree.
 */
#include "app/ui/components/common/accessibility.h"

#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

void setAccessible(Gtk::Widget& widget, AtkRole role, const std::string& name) {
  AtkObject* object = gtk_widget_get_accessible(widget.gobj());
  atk_object_set_role(object, role);
  atk_object_set_name(object, name.c_str());
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(widget.gobj()), name.c_str());
}

void nameFromTooltip(Gtk::Widget& widget) {
  // Run once for the present tooltip and again on each change, so a name set by other means lasts
  // only until the tooltip next changes.
  auto apply = [&widget] { setAccessibleName(widget, widget.get_tooltip_text()); };
  apply();
  widget.property_tooltip_text().signal_changed().connect(apply);
}

void setTooltipAndName(Gtk::Widget& widget, AtkRole role, const std::string& text) {
  widget.set_tooltip_text(text);
  setAccessible(widget, role, text);
}

void setTooltipAndName(Gtk::Widget& widget, const std::string& text) {
  widget.set_tooltip_text(text);
  setAccessibleName(widget, text);
}

std::string firstLabelText(Gtk::Widget& widget) {
  // An icon is a label of one glyph; it names nothing.
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && !dynamic_cast<AppIcon*>(label)) {
    return label->get_text();
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      std::string text = firstLabelText(*child);
      // A label without text does not end the search; the next sibling is tried.
      if (!text.empty()) return text;
    }
  }
  return {};
}

std::string accessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  // ATK returns null for a widget without a name, and a std::string must not be built from null.
  return name ? name : "";
}

AtkRole accessibleRole(Gtk::Widget& widget) {
  return atk_object_get_role(gtk_widget_get_accessible(widget.gobj()));
}

}  // namespace quorvel::ui
