#pragma once

#include <memory>
#include <string>

#include "app/common/async/task.h"
#include "app/common/state/change_notifier.h"

namespace quorvel {

class AppSettingsProvider;
class DesktopIntegrationService;

// Tray, close to tray and launch at log-in as screens and the application's entry see them: the
// two choices live in the settings, every desktop operation goes through the service.
class DesktopIntegrationProvider : public ChangeNotifier {
 public:
  // Over the platform's service (see createPlatformDesktopIntegrationService).
  explicit DesktopIntegrationProvider(AppSettingsProvider& settings);
  DesktopIntegrationProvider(AppSettingsProvider& settings,
                             std::unique_ptr<DesktopIntegrationService> service);
  ~DesktopIntegrationProvider() override;

  // True once init has run to its end.
  bool isInitialized() const { return initialized_; }
  const std::string& openLabel() const { return openLabel_; }
  const std::string& quitLabel() const { return quitLabel_; }

  bool launchAtStartup() const;
  bool minimizeToTray() const;
  bool trayAvailable() const;
  // The last change of launch at log-in did not reach the requested state.
  bool autostartFailed() const { return autostartFailed_; }

  // Runs once, after the settings have loaded; later calls do nothing. The autostart entry on
  // disk wins over the stored choice.
  Task<void> init(std::string openLabel, std::string quitLabel);
  void refreshTrayLabels(std::string openLabel, std::string quitLabel);
  // Shows, de-iconifies and focuses the main window, with the desktop's activation token when the
  // request came with one (a notification's click).
  Task<void> showWindow(std::string activationToken = {});
  Task<void> setLaunchAtStartup(bool enabled);
  Task<void> setMinimizeToTray(bool value);
  void dispose();

  AppSettingsProvider& settings() const { return settings_; }

 private:
  AppSettingsProvider& settings_;
  std::unique_ptr<DesktopIntegrationService> service_;
  bool started_ = false;
  bool initialized_ = false;
  bool autostartFailed_ = false;
  std::string openLabel_;
  std::string quitLabel_;
  // Work still running when the holder goes finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
