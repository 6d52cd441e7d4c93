#pragma once

#include <gtkmm.h>

namespace quorvel::ui {

// The parts every detail sheet is laid out of, in the sheets' margins.

// The header row (title, actions, close) above a rule.
inline void packSheetHeader(Gtk::Box& sheet, Gtk::Box& header) {
  header.set_margin_start(20);
  header.set_margin_end(12);
  header.set_margin_top(12);
  header.set_margin_bottom(8);
  sheet.pack_start(header, Gtk::PACK_SHRINK);
  sheet.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
}

// The fields below it: as tall as they are, up to the frame's limit; beyond it they scroll.
inline void packSheetFields(Gtk::Box& sheet, Gtk::ScrolledWindow& scroller, Gtk::Box& fields) {
  fields.set_margin_start(20);
  fields.set_margin_end(20);
  fields.set_margin_top(12);
  fields.set_margin_bottom(20);
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.set_propagate_natural_height(true);
  scroller.add(fields);
  sheet.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);
}

// A button of a sheet's meta row (colour, importance, tags, project): outlined, 44 high.
void styleSheetMetaButton(Gtk::Button& button, Gtk::Widget& content);

}  // namespace quorvel::ui
