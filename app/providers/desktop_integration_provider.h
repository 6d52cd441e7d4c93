#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/common/state/change_notifier.h"

namespace quorvel {

class AppSettingsProvider;

// Tray, close to tray and autostart. Start-up reaches it through init and refreshTrayLabels and
// notifications through showWindow; the tray, the window listener and the autostart file join here
// with the desktop-integration module. Until then it keeps the labels and can raise the window.
class DesktopIntegrationProvider : public ChangeNotifier {
 public:
  explicit DesktopIntegrationProvider(AppSettingsProvider& settings) : settings_(settings) {}

  bool isInitialized() const { return initialized_; }
  const std::string& openLabel() const { return openLabel_; }
  const std::string& quitLabel() const { return quitLabel_; }

  // Runs once; later calls do nothing.
  Task<void> init(std::string openLabel, std::string quitLabel);
  void refreshTrayLabels(std::string openLabel, std::string quitLabel);
  // Shows and focuses the main window (through the handler the window installs), with the
  // desktop's activation token when the request came with one (a notification's click).
  Task<void> showWindow(std::string activationToken = {});
  void setWindowPresenter(std::function<void(const std::string& activationToken)> presenter) {
    presenter_ = std::move(presenter);
  }

  AppSettingsProvider& settings() const { return settings_; }

 private:
  AppSettingsProvider& settings_;
  bool initialized_ = false;
  std::string openLabel_;
  std::string quitLabel_;
  std::function<void(const std::string&)> presenter_;
};

}  // namespace quorvel
