#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/color/color_utils.h"

namespace quorvel::ui {

// One entry of a popup menu. It runs the command `action` ("prefix.name", see AppActions) found
// from the widget the menu opens at; the command decides whether the entry is enabled and, for a
// checked command, shows its state. An entry with `children` opens a sub-menu; an entry without
// action and label is a separator.
struct MenuEntry {
  std::string action = {};
  std::string label = {};
  std::string icon = {};      // icon name, optional
  color::Argb iconColor = 0;  // 0: the text colour
  int height = 0;             // at least this tall; 0: the menu's own row height
  bool destructive = false;   // drawn in the error colour
  // Set on the entries of a choice: true on the current one (primary colour, weight 600). Such an
  // entry is a checked or unchecked item to assistive technology; it draws no check mark.
  std::optional<bool> selected = std::nullopt;
  std::vector<MenuEntry> children = {};

  static MenuEntry separator() { return MenuEntry{}; }
};

// An open popup menu; it keeps itself alive while open.
class AppMenu {
 public:
  // Pops the menu up at the pointer position of `trigger` (or under the pointer when it is null),
  // over `relativeTo`'s window.
  static std::shared_ptr<AppMenu> popupAtPointer(Gtk::Widget& relativeTo,
                                                 const std::vector<MenuEntry>& entries,
                                                 const GdkEvent* trigger = nullptr);
  // Pops the menu up below `anchor`.
  static std::shared_ptr<AppMenu> popupAtWidget(Gtk::Widget& anchor,
                                                const std::vector<MenuEntry>& entries);
  // At the pointer of `trigger` (over `anchor`'s window), else below `anchor`.
  static std::shared_ptr<AppMenu> popup(Gtk::Widget& anchor, const std::vector<MenuEntry>& entries,
                                        const GdkEvent* trigger);

  ~AppMenu();

  Gtk::Menu& menu() { return *menu_; }
  // The item of a command (searching sub-menus), for tests and keyboard handling.
  Gtk::MenuItem* item(const std::string& action) const;
  void close() { menu_->deactivate(); }

 private:
  AppMenu(Gtk::Widget& relativeTo, const std::vector<MenuEntry>& entries);
  Gtk::Menu* build(const std::vector<MenuEntry>& entries);
  void syncItems();
  void unwatch();

  struct Item {
    std::string action;
    Gtk::MenuItem* widget;
    GActionGroup* group;
    std::string name;
    std::optional<bool> choice;
  };
  Gtk::Widget& relativeTo_;
  std::unique_ptr<Gtk::Menu> menu_;
  std::vector<Item> items_;
  std::vector<std::pair<GActionGroup*, gulong>> watches_;
  bool syncing_ = false;
  std::shared_ptr<AppMenu> self_;  // alive while open
};

}  // namespace quorvel::ui
