#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

// What the rows and cards of a module page share for their item's menu and its dialogs: the
// menu's commands, reachable from the page, and the confirmations and snack bars over it.
class ModuleItemActions {
 public:
  ModuleItemActions(const ModuleItemActions&) = delete;
  ModuleItemActions& operator=(const ModuleItemActions&) = delete;

  AppActions& actions() { return actions_; }

 protected:
  ModuleItemActions(Gtk::Widget& page, std::string prefix);
  ~ModuleItemActions() = default;

  // The command `name` runs `run` on the item the menu was last shown for (`menuItem`), if any.
  template <typename Self, typename Item>
  void addItemCommand(const std::string& name, const Item& menuItem,
                      void (Self::*run)(const Item&)) {
    actions_.add(name, [this, &menuItem, run] {
      if (menuItem) (static_cast<Self*>(this)->*run)(menuItem);
    });
  }
  // Makes the commands added so far reachable from the page.
  void attachActions() { actions_.attach(page_); }
  // Asks with `params`; `confirmed` runs once the person agrees, while the page lives.
  void confirmThen(ConfirmDialogParams params, std::function<void()> confirmed);
  // `bar` over the page; with `replace`, the bar shown before goes first.
  void showSnackBar(SnackBar bar, bool replace);

  Gtk::Widget& page_;
  AppActions actions_;
  AliveToken alive_;
};

// The red delete at the end of an item's menu, apart from the entries above it, on `command`.
std::vector<MenuEntry> deleteMenuEntries(const AppActions& actions, const std::string& command,
                                         std::string label);

// The end of an item's context menu in a list module: colour, move to another list and, apart,
// the red delete, on the commands "color", "move" and "delete" of `actions`.
std::vector<MenuEntry> listItemMenuEntries(const AppActions& actions, const AppLocalizations& l10n,
                                           std::string deleteLabel);

}  // namespace quorvel::ui
