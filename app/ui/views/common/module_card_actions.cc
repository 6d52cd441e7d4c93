/*
 * Gives the rows and cards of a module page their confirmations, snack bars and closing menu
 * entries. The menu entries only name commands of the given AppActions, while dialogs and bars
 * find their place through the page.
 */
#include "app/ui/views/common/module_card_actions.h"

#include <optional>
#include <utility>

#include "app/ui/components/common/app_overlay.h"

namespace quorvel::ui {

ModuleItemActions::ModuleItemActions(Gtk::Widget& page, std::string prefix)
    : page_(page), actions_(std::move(prefix)) {}

void ModuleItemActions::confirmThen(ConfirmDialogParams params, std::function<void()> confirmed) {
  showConfirmDialog(
      page_, std::move(params),
      [confirmed = std::move(confirmed), watch = alive_.watch()](std::optional<bool> yes) {
        // The answer can come after this object is gone, which the watch tells. An empty answer
        // counts as a no, because only an optional holding true equals true.
        if (yes != true || !watch) return;
        confirmed();
      });
}

void ModuleItemActions::showSnackBar(SnackBar bar, bool replace) {
  AppOverlay* overlay = AppOverlay::of(page_);
  // A page outside an overlay shows no bar, and the message is dropped silently.
  if (!overlay) return;
  if (replace) overlay->snackBars().clear();
  overlay->snackBars().show(std::move(bar));
}

std::vector<MenuEntry> listItemMenuEntries(const AppActions& actions, const AppLocalizations& l10n,
                                           std::string deleteLabel) {
  std::vector<MenuEntry> entries{
      MenuEntry{
          .action = actions.detailed("color"), .label = l10n.taskBgColor(), .icon = "palette"},
      MenuEntry{.action = actions.detailed("move"),
                .label = l10n.moveToList(),
                .icon = "drive_file_move"},
  };
  // The result has four entries: colour, move, separator, delete.
  for (MenuEntry& entry : deleteMenuEntries(actions, "delete", std::move(deleteLabel)))
    entries.push_back(std::move(entry));
  return entries;
}

std::vector<MenuEntry> deleteMenuEntries(const AppActions& actions, const std::string& command,
                                         std::string label) {
  return {
      MenuEntry::separator(),
      MenuEntry{.action = actions.detailed(command),
                .label = std::move(label),
                .icon = "delete",
                .destructive = true},
  };
}

}  // namespace quorvel::ui
