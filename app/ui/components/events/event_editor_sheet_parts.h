#pragma once

// What the event sheet's files share: its colours and its titled field.

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/color/color_utils.h"
#include "app/defines/tab_themes.h"
#include "app/defines/task_colors.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"

namespace quorvel::ui::event_sheet {

inline const TabTheme* theme() { return &eventsTabTheme(); }

// The sheet's tint: the colour's tone for the theme shown now.
inline std::optional<color::Argb> tintOf(std::optional<int64_t> key) {
  const TaskColorScheme* scheme =
      taskColorForKey(key ? std::optional<int>(static_cast<int>(*key)) : std::nullopt);
  if (!scheme) return std::nullopt;
  return scheme->forBrightness(UiTheme::instance().brightness());
}

// A titled field: the small label above the entry.
inline Gtk::Box* titled(const std::string& title, Gtk::Widget& field) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  box->pack_start(*sheetLabel(title, true), Gtk::PACK_SHRINK);
  box->pack_start(field, Gtk::PACK_SHRINK);
  return box;
}

inline void setupChips(Gtk::FlowBox& box) {
  box.set_selection_mode(Gtk::SELECTION_NONE);
  box.set_row_spacing(6);
  box.set_column_spacing(6);
  box.set_homogeneous(false);
  box.set_max_children_per_line(20);
}

}  // namespace quorvel::ui::event_sheet
