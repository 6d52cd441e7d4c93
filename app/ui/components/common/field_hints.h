#pragma once

#include <gtkmm.h>

#include <string>

namespace quorvel::ui {

// GTK draws a field's hint only while the field has no focus, so a field that opens focused (a
// palette, a search, a prompt) showed an empty box. From this call on every entry keeps its hint
// while it is empty, focused or not, until the user types. Once, at start.
void showHintsWhileFocused();

// A text view has no hint of its own: `hint` shows in it while it is empty, focused or not.
// Called again with a new text (a change of language), it shows that.
void setTextViewHint(Gtk::TextView& view, const std::string& hint);

}  // namespace quorvel::ui
