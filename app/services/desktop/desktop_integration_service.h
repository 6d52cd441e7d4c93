#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/common/async/task.h"
#include "app/services/desktop/autostart_entry.h"

namespace quorvel {

class PluginRegistry;
class TrayFacade;
class WindowManagerFacade;

// The desktop side of close to tray and launch at log-in: the tray icon and its menu, the main
// window's close request, and the autostart entry. Every operation is best effort; failures are
// logged and never thrown.
class DesktopIntegrationService {
 public:
  // Null facades mean no such plugin: no tray, no window to act on.
  DesktopIntegrationService(std::shared_ptr<WindowManagerFacade> window,
                            std::shared_ptr<TrayFacade> tray, std::string trayIconPath,
                            std::string executablePath = {});
  // The facades looked up when first needed instead, so the plugins behind them open then.
  using FacadeLookup =
      std::function<std::pair<std::shared_ptr<WindowManagerFacade>, std::shared_ptr<TrayFacade>>()>;
  DesktopIntegrationService(FacadeLookup lookUp, std::string trayIconPath);
  ~DesktopIntegrationService();
  DesktopIntegrationService(const DesktopIntegrationService&) = delete;
  DesktopIntegrationService& operator=(const DesktopIntegrationService&) = delete;

  // Once: makes the tray icon and takes over the window's close request.
  Task<void> init(bool minimizeToTray, std::string openLabel, std::string quitLabel);
  void showWindow(const std::string& activationToken = {});
  // Removes the tray and ends the application by closing its window.
  void quitApplication();
  void setMinimizeToTray(bool value);
  // The state reached (the entry's presence afterwards).
  Task<bool> setLaunchAtStartup(bool enabled);
  Task<bool> readLaunchAtStartup();
  void updateTrayLabels(const std::string& openLabel, const std::string& quitLabel);
  void dispose();

  // A tray icon exists and a tray host shows it: only then can a hidden window come back.
  bool trayAvailable() const;
  // Called whenever trayAvailable() may have changed.
  void setTrayChangedListener(std::function<void()> listener) {
    trayChanged_ = std::move(listener);
  }

 private:
  bool createTray(const std::string& openLabel, const std::string& quitLabel);
  void setMenu(const std::string& openLabel, const std::string& quitLabel);
  void applyPreventClose();
  void onHostChanged(bool lost);
  void onWindowClose();
  void onMenuItem(const std::string& key);
  void removeTray();
  Task<void> closeWindowAfterHiding(std::weak_ptr<bool> alive);
  const AutostartEntry& autostart();
  void lookUpFacades();

  FacadeLookup lookUp_;
  std::shared_ptr<WindowManagerFacade> window_;
  std::shared_ptr<TrayFacade> tray_;
  std::string trayIconPath_;
  std::string executablePath_;
  std::optional<AutostartEntry> autostart_;
  bool initialized_ = false;
  bool trayCreated_ = false;
  bool minimizeToTray_ = false;
  std::function<void()> trayChanged_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The application's entry hands over the plugins and the assets folder (the tray icon is
// images/tray_icon.png in it) before the state holders are made.
void useDesktopIntegration(const PluginRegistry* registry, std::string assetsPath);
// Over the facades of the registry given above; without one, a service with no tray or window.
std::unique_ptr<DesktopIntegrationService> createPlatformDesktopIntegrationService();

}  // namespace quorvel
