#pragma once

#include <gtkmm.h>

#include <functional>
#include <span>
#include <vector>

#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_commands.h"

namespace quorvel::ui {

// What the main view does from the keyboard and the palette.
enum class ShellCommand {
  module1,
  module2,
  module3,
  module4,
  module5,
  search,
  today,
  sync,
  toggleMenu,
  settings,
  palette,
  capture,
};

struct ShellShortcut {
  ShellCommand command;
  const char* action;  // its name in the "shell" action group
  guint key;           // pressed with Control
};

// Every shell command with its key.
std::span<const ShellShortcut> shellShortcuts();
KeyActivator shellShortcut(ShellCommand command);

// The palette's commands, in order: quick capture, search, Today, sync, settings, layout and
// the five modules. Each runs its shell command through `run`; `available` answers whether the
// screen behind a command exists (a command without one is not listed).
std::vector<AppCommand> shellCommands(std::function<void(ShellCommand)> run,
                                      std::function<bool(ShellCommand)> available);

// The shell's keyboard shortcuts as the "shell" actions of `view`. They act on keys the window
// leaves unhandled, while the view is shown with no dialog, sheet or panel over it, the focus in
// the view (or nowhere) and not in a field that takes typed text.
class ShellShortcuts : public sigc::trackable {
 public:
  using Sink = std::function<void(ShellCommand)>;
  ShellShortcuts(Gtk::Widget& view, Sink sink);
  ~ShellShortcuts();
  ShellShortcuts(const ShellShortcuts&) = delete;
  ShellShortcuts& operator=(const ShellShortcuts&) = delete;

  AppActions& actions() { return actions_; }
  // Whether the shortcuts act now; the actions are enabled accordingly before each key.
  bool active();
  // A key press; true when it ran a command.
  bool handleKey(const GdkEventKey& event);

 private:
  void attachToWindow();
  void detachFromWindow();

  Gtk::Widget& view_;
  AppActions actions_{"shell"};
  sigc::connection windowKeys_;
};

}  // namespace quorvel::ui
