/*
 * Ties each shell command to an action name and a key in one table, from which both the keyboard
 * actions and the shortcuts shown in the palette are taken. While its view is mapped,
 * ShellShortcuts listens to the keys of the window around it. Each key first has the conditions
 * checked and the actions switched on or off, and only then is it matched. A command that runs is
 * passed as its enum value to the callback given by the owner.
 */
#include "app/ui/shell/shell_shortcuts.h"

#include <array>

#include "app/models/app_module.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/shell/module_shell_page.h"

namespace quorvel::ui {

namespace {

// The rows must stand in the order of the enum, because shellShortcut uses the command's value as
// the index: search has the value 5 and is the sixth row. A new command needs its row at the same
// place and a larger array size.
constexpr std::array<ShellShortcut, 12> kShortcuts{{
    {ShellCommand::module1, "module1", GDK_KEY_1},
    {ShellCommand::module2, "module2", GDK_KEY_2},
    {ShellCommand::module3, "module3", GDK_KEY_3},
    {ShellCommand::module4, "module4", GDK_KEY_4},
    {ShellCommand::module5, "module5", GDK_KEY_5},
    {ShellCommand::search, "search", GDK_KEY_f},
    {ShellCommand::today, "today", GDK_KEY_t},
    {ShellCommand::sync, "sync", GDK_KEY_y},
    {ShellCommand::toggleMenu, "toggleMenu", GDK_KEY_b},
    {ShellCommand::settings, "settings", GDK_KEY_comma},
    {ShellCommand::palette, "palette", GDK_KEY_k},
    {ShellCommand::capture, "capture", GDK_KEY_n},
}};

using Text = const std::string& (AppLocalizations::*)() const;

// Keeps the member pointer rather than the text, so the label is looked up in whichever catalogue
// is passed when it is shown.
std::function<std::string(const AppLocalizations&)> catalogText(Text text) {
  return [text](const AppLocalizations& l10n) { return (l10n.*text)(); };
}

AppCommand command(std::function<std::string(const AppLocalizations&)> label, const char* icon,
                   ShellCommand shell, const std::function<void(ShellCommand)>& run,
                   const std::function<bool(ShellCommand)>& available) {
  AppCommand entry;
  entry.label = std::move(label);
  entry.icon = icon;
  entry.shortcut = shellShortcut(shell);
  // An empty `available` counts as yes for every command. The callbacks are captured by copy,
  // since the entry outlives this call.
  entry.isEnabled = [available, shell] { return !available || available(shell); };
  entry.run = [run, shell] { run(shell); };
  return entry;
}

}  // namespace

std::span<const ShellShortcut> shellShortcuts() { return kShortcuts; }

KeyActivator shellShortcut(ShellCommand command) {
  return appShortcut(kShortcuts[static_cast<size_t>(command)].key);
}

std::vector<AppCommand> shellCommands(std::function<void(ShellCommand)> run,
                                      std::function<bool(ShellCommand)> available) {
  std::vector<AppCommand> commands{
      command(catalogText(&AppLocalizations::captureTitle), "bolt", ShellCommand::capture, run,
              available),
      command(catalogText(&AppLocalizations::searchEverythingHint), "search", ShellCommand::search,
              run, available),
      command(catalogText(&AppLocalizations::todayTitle), "today", ShellCommand::today, run,
              available),
      command(catalogText(&AppLocalizations::syncNow), "sync", ShellCommand::sync, run, available),
      command(catalogText(&AppLocalizations::settings), "tune", ShellCommand::settings, run,
              available),
      command(catalogText(&AppLocalizations::layoutOptions), "vertical_split",
              ShellCommand::toggleMenu, run, available),
  };
  for (AppModule module : kAppModules) {
    // The module's index doubles as the command's value: 0 is module1 and 4 is module5. This holds
    // only while the module commands come first in the enum and in the same order as the modules.
    const auto shell = static_cast<ShellCommand>(appModuleIndex(module));
    commands.push_back(
        command([module](const AppLocalizations& l10n) { return moduleName(l10n, module); }, "tab",
                shell, run, available));
  }
  return commands;
}

ShellShortcuts::ShellShortcuts(Gtk::Widget& view, Sink sink) : view_(view) {
  for (const ShellShortcut& shortcut : kShortcuts) {
    actions_.add(
        shortcut.action, [sink, command = shortcut.command] { sink(command); },
        appShortcut(shortcut.key).accelerator());
  }
  view_.insert_action_group(actions_.prefix(), actions_.group());
  view_.signal_map().connect(sigc::mem_fun(*this, &ShellShortcuts::attachToWindow));
  view_.signal_unmap().connect(sigc::mem_fun(*this, &ShellShortcuts::detachFromWindow));
  // A view that is already mapped sends no map signal now, so it is attached here.
  if (view_.get_mapped()) attachToWindow();
}

// The map and unmap handlers end with the trackable base, but the key handler is a lambda, which
// sigc does not track, so it is cut by hand.
ShellShortcuts::~ShellShortcuts() { windowKeys_.disconnect(); }

void ShellShortcuts::attachToWindow() {
  auto* window = dynamic_cast<Gtk::Window*>(view_.get_toplevel());
  // Not yet in a window, or already listening: nothing to connect.
  if (!window || windowKeys_.connected()) return;
  // After the window's own handling: keys a field or a control took never get here.
  windowKeys_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) { return event && handleKey(*event); }, true);
}

// The view may be in another window when it is mapped again, and the next attach looks that window
// up anew.
void ShellShortcuts::detachFromWindow() { windowKeys_.disconnect(); }

bool ShellShortcuts::active() {
  if (!view_.get_is_drawable()) return false;
  if (AppOverlay* overlay = AppOverlay::of(view_); overlay && overlay->topOpenModal()) return false;
  auto* window = dynamic_cast<Gtk::Window*>(view_.get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  // The focus may also rest on what holds the view (the embedder's widget, the window).
  if (focus && focus != &view_ && !focus->is_ancestor(view_) && !view_.is_ancestor(*focus))
    return false;
  // A text field inside the view passes the focus test above, yet must keep its keys.
  return !isTextInputFocused(view_);
}

bool ShellShortcuts::handleKey(const GdkEventKey& event) {
  const bool enabled = active();
  // The flags are set only when a key arrives, so between keys they tell the state at the last
  // one.
  for (const ShellShortcut& shortcut : kShortcuts) actions_.setEnabled(shortcut.action, enabled);
  return actions_.handleKey(event);
}

}  // namespace quorvel::ui
