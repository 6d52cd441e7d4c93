#include "app/ui/views/common/module_card_actions.h"

#include <optional>
#include <utility>

#include "app/ui/components/common/app_overlay.h"

namespace quorvel::ui {

ModuleItemActions::ModuleItemActions(Gtk::Widget& page, std::string prefix)
    : page_(page), actions_(std::move(prefix)) {}

void ModuleItemActions::confirmThen(ConfirmDialogParams params,
                                    std::function<void()> confirmed) {
  showConfirmDialog(page_, std::move(params),
                    [confirmed = std::move(confirmed),
                     watch = alive_.watch()](std::optional<bool> yes) {
                      if (yes != true || !watch) return;
                      confirmed();
                    });
}

void ModuleItemActions::showSnackBar(SnackBar bar, bool replace) {
  AppOverlay* overlay = AppOverlay::of(page_);
  if (!overlay) return;
  if (replace) overlay->snackBars().clear();
  overlay->snackBars().show(std::move(bar));
}

std::vector<MenuEntry> listItemMenuEntries(const AppActions& actions, const AppLocalizations& l10n,
                                           std::string deleteLabel) {
  return {
      MenuEntry{.action = actions.detailed("color"), .label = l10n.taskBgColor(), .icon = "palette"},
      MenuEntry{
          .action = actions.detailed("move"), .label = l10n.moveToList(), .icon = "drive_file_move"},
      MenuEntry::separator(),
      MenuEntry{.action = actions.detailed("delete"),
                .label = std::move(deleteLabel),
                .icon = "delete",
                .destructive = true},
  };
}

}  // namespace quorvel::ui
