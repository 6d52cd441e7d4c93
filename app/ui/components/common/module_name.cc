/*
 * Picks the localized name for a module; scratchpad leaves the switch and shares the final return
 * with any value outside the listed cases.
 */
#include "app/ui/components/common/module_name.h"

namespace quorvel::ui {

const std::string& moduleName(const AppLocalizations& l10n, AppModule module) {
  switch (module) {
    case AppModule::tasks:
      return l10n.tasks();
    case AppModule::notes:
      return l10n.notes();
    case AppModule::documents:
      return l10n.documents();
    case AppModule::events:
      return l10n.events();
    case AppModule::scratchpad:
      break;
  }
  return l10n.scratchpad();
}

}  // namespace quorvel::ui
