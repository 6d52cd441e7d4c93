/*
 * Joins the stored tray and log-in choices with the platform service that carries them out, and
 * notifies listeners when the tray or a choice changes. The constructor subscribes to tray
 * changes, init starts the service and aligns the stored log-in choice with the state the service
 * reads, and the setters then write to both sides. Methods that touch members after a wait first
 * test a weak pointer to alive_.
 */
#include "app/providers/desktop_integration_provider.h"

#include "app/providers/app_settings_provider.h"
#include "app/services/desktop/desktop_integration_service.h"

namespace quorvel {

DesktopIntegrationProvider::DesktopIntegrationProvider(AppSettingsProvider& settings)
    : DesktopIntegrationProvider(settings, createPlatformDesktopIntegrationService()) {}

DesktopIntegrationProvider::DesktopIntegrationProvider(
    AppSettingsProvider& settings, std::unique_ptr<DesktopIntegrationService> service)
    : settings_(settings), service_(std::move(service)) {
  service_->setTrayChangedListener([this] { notifyListeners(); });
}

DesktopIntegrationProvider::~DesktopIntegrationProvider() { dispose(); }

bool DesktopIntegrationProvider::launchAtStartup() const { return settings_.launchAtStartup(); }

bool DesktopIntegrationProvider::minimizeToTray() const { return settings_.minimizeToTray(); }

bool DesktopIntegrationProvider::trayAvailable() const { return service_->trayAvailable(); }

Task<void> DesktopIntegrationProvider::init(std::string openLabel, std::string quitLabel) {
  if (started_) co_return;
  // Set before the first wait, so a second call made while this one is suspended returns at once;
  // initialized_ follows only at the end.
  started_ = true;
  // Copied, because the parameters themselves are moved into the service call below.
  openLabel_ = openLabel;
  quitLabel_ = quitLabel;
  std::weak_ptr<bool> alive = alive_;
  co_await service_->init(settings_.minimizeToTray(), std::move(openLabel), std::move(quitLabel));
  if (alive.expired()) co_return;
  const bool enabled = co_await service_->readLaunchAtStartup();
  if (alive.expired()) co_return;
  if (enabled != settings_.launchAtStartup()) settings_.setLaunchAtStartup(enabled);
  initialized_ = true;
  notifyListeners();
}

void DesktopIntegrationProvider::refreshTrayLabels(std::string openLabel, std::string quitLabel) {
  openLabel_ = std::move(openLabel);
  quitLabel_ = std::move(quitLabel);
  service_->updateTrayLabels(openLabel_, quitLabel_);
  notifyListeners();
}

Task<void> DesktopIntegrationProvider::showWindow(std::string activationToken) {
  service_->showWindow(activationToken);
  co_return;
}

Task<void> DesktopIntegrationProvider::setLaunchAtStartup(bool enabled) {
  std::weak_ptr<bool> alive = alive_;
  const bool reached = co_await service_->setLaunchAtStartup(enabled);
  if (alive.expired()) co_return;
  // Asked for true but reaching false, this raises the failure flag and stores false: the settings
  // follow the state reached, not the request.
  autostartFailed_ = reached != enabled;
  settings_.setLaunchAtStartup(reached);
  notifyListeners();
}

Task<void> DesktopIntegrationProvider::setMinimizeToTray(bool value) {
  settings_.setMinimizeToTray(value);
  service_->setMinimizeToTray(value);
  notifyListeners();
  co_return;
}

void DesktopIntegrationProvider::dispose() {
  if (service_) service_->dispose();
}

}  // namespace quorvel
