#pragma once

#include <optional>
#include <string>

namespace quorvel {

class AppLocalizations;
class DesktopIntegrationProvider;

// Starts the tray and autostart once the application is ready, and relabels the tray menu when
// the interface language changes. The shell calls update() each time it is rebuilt.
class DesktopIntegrationStarter {
 public:
  explicit DesktopIntegrationStarter(DesktopIntegrationProvider& provider) : provider_(provider) {}

  // Nothing while not ready or without a catalog.
  void update(bool ready, const AppLocalizations* l10n);

 private:
  DesktopIntegrationProvider& provider_;
  std::optional<std::string> labelKey_;
};

}  // namespace quorvel
