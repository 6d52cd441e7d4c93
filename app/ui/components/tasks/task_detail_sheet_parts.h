#pragma once

// What the task sheet's files share: its theme and the text of its multi-line field.

#include <gtkmm.h>

#include <string>

#include "app/defines/tab_themes.h"

namespace quorvel::ui::task_sheet {

inline const TabTheme* theme() { return &TabThemes::blue; }

inline std::string textOf(Gtk::TextView& view) { return view.get_buffer()->get_text().raw(); }

}  // namespace quorvel::ui::task_sheet
