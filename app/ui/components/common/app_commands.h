#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/l10n/app_localizations.h"

namespace quorvel::ui {

// A key with the modifiers it must be pressed with.
struct KeyActivator {
  guint key = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;

  bool operator==(const KeyActivator&) const = default;
  // GTK's accelerator text ("<Control>k").
  std::string accelerator() const;
};

// The key with Control held, nothing else: every shortcut of the shell.
KeyActivator appShortcut(guint key);

// "Ctrl", "Alt", "Shift" as required, then the key, joined with "+" ("Ctrl+K", "Ctrl+,"); the
// modifiers as GTK labels accelerators in the interface `language` ("Strg+K" in German; empty:
// the desktop's language).
std::string describeShortcut(const KeyActivator& activator, std::string_view language = {});

// One entry of the command palette; the label is built in the language shown each time.
struct AppCommand {
  static bool always() { return true; }

  std::function<std::string(const AppLocalizations&)> label;
  std::string icon;
  std::optional<KeyActivator> shortcut;
  std::function<bool()> isEnabled = &AppCommand::always;
  std::function<void()> run;
};

// Whether the keyboard focus of `widget`'s window lies in a field that takes typed text (an
// entry, an editable text view): keys typed there are the field's.
bool isTextInputFocused(Gtk::Widget& widget);

}  // namespace quorvel::ui
