#include "app/providers/desktop_integration_provider.h"

namespace quorvel {

Task<void> DesktopIntegrationProvider::init(std::string openLabel, std::string quitLabel) {
  if (initialized_) co_return;
  initialized_ = true;
  openLabel_ = std::move(openLabel);
  quitLabel_ = std::move(quitLabel);
  notifyListeners();
}

void DesktopIntegrationProvider::refreshTrayLabels(std::string openLabel, std::string quitLabel) {
  openLabel_ = std::move(openLabel);
  quitLabel_ = std::move(quitLabel);
  notifyListeners();
}

Task<void> DesktopIntegrationProvider::showWindow(std::string activationToken) {
  if (presenter_) presenter_(activationToken);
  co_return;
}

}  // namespace quorvel
