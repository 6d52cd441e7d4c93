#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/common/color/color_utils.h"
#include "app/defines/tab_themes.h"

namespace quorvel::ui {

// The small widgets the rows of the item sheets (tasks, events, notes) are made of.

// A one-line label at the start of its row, cut with an ellipsis; dim for a secondary text.
Gtk::Label* sheetLabel(const std::string& text, bool dim = false);

// A flat button showing only an icon (in `color`, 0: the text's); a tooltip, when given, also
// names it for assistive tools.
Gtk::Button& sheetIconButton(Gtk::Button& button, const char* icon, double size,
                             const std::string& tooltip, color::Argb color = 0);

// A flat text button in the module's colours, the way a row offers to choose its value.
Gtk::Button& sheetTextButton(Gtk::Button& button, const TabTheme* tabTheme);

// A flat button that is one row of a list of choices: `icon`, then `text` (which names it), with
// the margins given around them; it runs `chosen`.
Gtk::Button* choiceRow(Gtk::Widget& icon, Gtk::Label& text, std::function<void()> chosen,
                       int vertical = 6, int horizontal = 0);

// A row of a dialog that picks one value of a few: a radio mark and `text`, both in `ink` on the
// current value's row (its text semibold when asked) and plain on the others. Assistive
// technology hears a radio button named by the text, checked on the current row only. A tap runs
// `chosen`.
Gtk::ToggleButton* radioChoiceRow(const std::string& text, bool current, color::Argb ink,
                                  std::function<void()> chosen, bool semiboldCurrent = false);

// Rows rebuilt from the fields drop their old children first.
void deleteChildren(Gtk::Container& container);

// Shows `text` in the window's snack bar, in place of any snack shown before.
void showSheetSnack(Gtk::Widget& sheet, const std::string& text);

}  // namespace quorvel::ui
