/*
 * Starts the desktop integration on the first ready update and, after that, refreshes the tray
 * labels only when the joined menu texts differ from the last ones seen.
 */
#include "app/bootstrap/desktop_integration_starter.h"

#include "app/common/async/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/desktop_integration_provider.h"

namespace quorvel {

void DesktopIntegrationStarter::update(bool ready, const AppLocalizations* l10n) {
  if (!ready || !l10n) return;
  const std::string& open = l10n->trayMenuOpen();
  const std::string& quit = l10n->trayMenuQuit();
  std::string key = open + "|" + quit;
  if (!labelKey_) {
    // Stored before the spawn, so the next update finds a key and cannot start a second init.
    labelKey_ = std::move(key);
    spawn(provider_.init(open, quit), "starting the desktop integration");
  } else if (*labelKey_ != key) {
    labelKey_ = std::move(key);
    provider_.refreshTrayLabels(open, quit);
  }
}

}  // namespace quorvel
