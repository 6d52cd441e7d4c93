#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::ui {

// One entry of a popup menu; an entry with `children` opens a sub-menu, an empty `id` and label
// make a separator.
struct MenuEntry {
  std::string id = {};
  std::string label = {};
  std::string icon = {};  // icon name, optional
  bool enabled = true;
  std::optional<bool> checked = {};  // set: shows a check box in that state
  bool destructive = false;          // drawn in the error colour
  std::vector<MenuEntry> children = {};

  static MenuEntry separator() { return MenuEntry{}; }
};

// An open popup menu. `onResult` gets the chosen entry's id, or none when the menu closed without
// a choice; it runs once.
class AppMenu {
 public:
  using Callback = std::function<void(std::optional<std::string>)>;

  // Pops the menu up at the pointer position of `trigger` (or under the pointer when it is null),
  // over `relativeTo`'s window.
  static std::shared_ptr<AppMenu> popupAtPointer(Gtk::Widget& relativeTo,
                                                 const std::vector<MenuEntry>& entries,
                                                 Callback onResult,
                                                 const GdkEvent* trigger = nullptr);
  // Pops the menu up below `anchor`.
  static std::shared_ptr<AppMenu> popupAtWidget(Gtk::Widget& anchor,
                                                const std::vector<MenuEntry>& entries,
                                                Callback onResult);

  Gtk::Menu& menu() { return *menu_; }
  // The item of an id (searching sub-menus), for tests and keyboard handling.
  Gtk::MenuItem* item(const std::string& id) const;
  void close() { menu_->deactivate(); }

 private:
  AppMenu(Gtk::Widget& relativeTo, const std::vector<MenuEntry>& entries, Callback onResult);
  Gtk::Menu* build(const std::vector<MenuEntry>& entries);
  void finish(std::optional<std::string> id);

  std::unique_ptr<Gtk::Menu> menu_;
  std::vector<std::pair<std::string, Gtk::MenuItem*>> items_;
  Callback onResult_;
  bool chosen_ = false;
  std::shared_ptr<AppMenu> self_;  // alive while open
};

}  // namespace quorvel::ui
