#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <string>

namespace quorvel::ui {

// The commands of a screen, shared by its menus, top-bar buttons and keyboard shortcuts: one
// `Gio::SimpleActionGroup` under a prefix. A button or menu entry names a command as
// "prefix.name"; the command's enabled state makes every one of them sensitive or not, and its
// accelerator runs it from the keyboard.
class AppActions {
 public:
  explicit AppActions(std::string prefix);
  ~AppActions();
  AppActions(const AppActions&) = delete;
  AppActions& operator=(const AppActions&) = delete;

  const std::string& prefix() const { return prefix_; }
  Glib::RefPtr<Gio::SimpleActionGroup> group() const { return group_; }
  // "prefix.name", what buttons and menu entries are given.
  std::string detailed(const std::string& name) const { return prefix_ + "." + name; }

  // A command; `accel` in GTK's accelerator syntax ("<Control>n"), empty for none.
  Glib::RefPtr<Gio::SimpleAction> add(const std::string& name, std::function<void()> run,
                                      const std::string& accel = {});
  // A checked command: each activation flips the state, then `onChange` gets the new one.
  Glib::RefPtr<Gio::SimpleAction> addToggle(const std::string& name, bool state,
                                            std::function<void(bool)> onChange,
                                            const std::string& accel = {});

  void setEnabled(const std::string& name, bool enabled);
  bool enabled(const std::string& name) const;
  void setState(const std::string& name, bool state);
  // Runs the command when it exists and is enabled.
  bool activate(const std::string& name);

  // The accelerator as shown to the user ("Ctrl+N"), or empty.
  std::string accelLabel(const std::string& name) const;

  // Makes the commands reachable from `scope` and everything inside it (buttons with an action
  // name, menus popped up from there) and runs their accelerators for key presses that reach it
  // unhandled.
  void attach(Gtk::Widget& scope);
  bool handleKey(const GdkEventKey& event);

  // The commands behind a group found in the widget tree, or nullptr.
  static AppActions* of(GActionGroup* group);

 private:
  struct Accel {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
  };
  Glib::RefPtr<Gio::SimpleAction> action(const std::string& name) const;
  void setAccel(const std::string& name, const std::string& accel);

  std::string prefix_;
  Glib::RefPtr<Gio::SimpleActionGroup> group_;
  std::map<std::string, Accel> accels_;
};

// The group and action name of "prefix.name" as seen from `widget` (searching its ancestors, and
// for a popup menu the widget it is attached to); the group is null when nothing provides it.
struct FoundAction {
  GActionGroup* group = nullptr;
  std::string name;
};
FoundAction findAction(Gtk::Widget& widget, const std::string& detailedName);

}  // namespace quorvel::ui
