/*
 * Turns a window close into hiding while a tray can bring the window back, and switches launch at
 * log-in through the autostart entry. init() puts listeners on the window and the tray, and their
 * events lead to showing, hiding or quitting. Whether a close is held back is worked out again
 * when the tray host or the minimize setting changes. The autostart file is handled on a worker,
 * where exceptions become plain values before the result returns.
 */
#include "app/services/desktop/desktop_integration_service.h"

#include <chrono>
#include <exception>
#include <tuple>
#include <vector>

#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "toolkit/facades/tray_facade.h"
#include "toolkit/facades/window_manager_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel {
namespace {

constexpr const char* kApplicationName = "Quorvel";
constexpr const char* kShowKey = "show";
constexpr const char* kQuitKey = "quit";
// Hidden first, so the window does not linger on screen while the application winds down.
constexpr auto kQuitDelay = std::chrono::milliseconds(120);

struct PlatformParts {
  // Borrowed: it must live until a service made from it has done its one lookup, after which the
  // service holds shared pointers to the facades.
  const PluginRegistry* registry = nullptr;
  std::string assetsPath;
};

// Written by useDesktopIntegration() and read when a service is made; a service made earlier keeps
// the registry and icon path it was given.
PlatformParts& platformParts() {
  static PlatformParts parts;
  return parts;
}

// An exception_ptr gives up its message only by being thrown again; something not derived from
// std::exception gets the fixed text.
std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// What an autostart operation reached; a failure leaves it off with the reason.
struct AutostartOutcome {
  bool enabled = false;
  std::string error;
};

// Runs an operation that returns bool and catches whatever it throws, so the worker hands back a
// reason to log instead of an exception.
template <class F>
AutostartOutcome checked(F operation) {
  try {
    return {operation(), {}};
  } catch (...) {
    return {false, errorText(std::current_exception())};
  }
}

}  // namespace

DesktopIntegrationService::DesktopIntegrationService(std::shared_ptr<WindowManagerFacade> window,
                                                     std::shared_ptr<TrayFacade> tray,
                                                     std::string trayIconPath,
                                                     std::string executablePath)
    : window_(std::move(window)),
      tray_(std::move(tray)),
      trayIconPath_(std::move(trayIconPath)),
      executablePath_(std::move(executablePath)) {}

DesktopIntegrationService::DesktopIntegrationService(FacadeLookup lookUp, std::string trayIconPath)
    : lookUp_(std::move(lookUp)), trayIconPath_(std::move(trayIconPath)) {}

DesktopIntegrationService::~DesktopIntegrationService() { dispose(); }

void DesktopIntegrationService::lookUpFacades() {
  if (!lookUp_) return;
  // Moved out and cleared before the call, so the lookup runs at most once, even if it throws or
  // leads back here. A service built with its facades has no lookup and keeps what it was given.
  FacadeLookup lookUp = std::move(lookUp_);
  lookUp_ = nullptr;
  std::tie(window_, tray_) = lookUp();
}

Task<void> DesktopIntegrationService::init(bool minimizeToTray, std::string openLabel,
                                           std::string quitLabel) {
  if (initialized_) co_return;
  // applyPreventClose() at the end does nothing without this flag, and a repeated init() stops on
  // it. dispose() clears it again.
  initialized_ = true;
  lookUpFacades();
  minimizeToTray_ = minimizeToTray;
  if (window_) {
    window_->setEventListener([this](WindowEvent event) {
      if (event == WindowEvent::kClose) onWindowClose();
    });
  }
  trayCreated_ = createTray(openLabel, quitLabel);
  if (trayCreated_) {
    tray_->setEventListener([this](TrayEvent event) {
      switch (event) {
        case TrayEvent::kIconLeftPressed:
          showWindow();
          break;
        case TrayEvent::kIconRightPressed:
          tray_->popUpContextMenu();
          break;
        case TrayEvent::kIconReleased:
          break;
        case TrayEvent::kHostAppeared:
          onHostChanged(false);
          break;
        case TrayEvent::kHostLost:
          onHostChanged(true);
          break;
      }
    });
    tray_->setMenuListener([this](const std::string& key) { onMenuItem(key); });
  }
  applyPreventClose();
}

// The icon and the menu are required: a throw or a refused icon means running without a tray. The
// tooltip is optional, so its failure is logged and the tray still counts as made.
bool DesktopIntegrationService::createTray(const std::string& openLabel,
                                           const std::string& quitLabel) {
  try {
    if (!tray_) throw std::runtime_error("no tray plugin");
    if (!tray_->setIcon(trayIconPath_)) throw std::runtime_error("no icon was made");
    setMenu(openLabel, quitLabel);
  } catch (...) {
    debugLog("system tray unavailable, running without it: " +
             errorText(std::current_exception()));
    return false;
  }
  try {
    tray_->setToolTip(kApplicationName);
  } catch (...) {
    debugLog("tray tooltip unsupported on this platform: " + errorText(std::current_exception()));
  }
  return true;
}

void DesktopIntegrationService::setMenu(const std::string& openLabel,
                                        const std::string& quitLabel) {
  // The keys come back through the menu listener and are compared in onMenuItem(), so labels can
  // change language without touching that dispatch. The empty key of the middle item matches
  // nothing there.
  tray_->setContextMenu({
      TrayMenuItem{kShowKey, openLabel, false, true},
      TrayMenuItem{"", "", true, false},
      TrayMenuItem{kQuitKey, quitLabel, false, true},
  });
}

bool DesktopIntegrationService::trayAvailable() const {
  // trayCreated_ is set only after createTray() has used tray_, so the pointer needs no test of
  // its own here.
  return trayCreated_ && tray_->hostConnected();
}

void DesktopIntegrationService::applyPreventClose() {
  // A connected host with the setting on gives true; with the setting on and the host gone it
  // gives false, and a close is no longer held back.
  if (initialized_ && window_) window_->setPreventClose(trayAvailable() && minimizeToTray_);
}

void DesktopIntegrationService::onHostChanged(bool lost) {
  debugLog(lost ? "the tray host went away" : "a tray host shows the icon");
  // Done first, so the close rule already fits the new host state when the window reappears or the
  // listener runs.
  applyPreventClose();
  // A hidden window with no tray to bring it back would leave the application out of reach.
  if (lost && window_ && !window_->isVisible()) showWindow();
  if (trayChanged_) trayChanged_();
}

void DesktopIntegrationService::onWindowClose() {
  if (trayAvailable() && minimizeToTray_) {
    window_->hide();
  } else {
    // Closing is prevented only while hiding is possible; should the two ever part, the user's
    // close still closes.
    window_->destroy();
  }
}

void DesktopIntegrationService::onMenuItem(const std::string& key) {
  if (key == kShowKey) {
    showWindow();
  } else if (key == kQuitKey) {
    quitApplication();
  }
}

void DesktopIntegrationService::showWindow(const std::string& activationToken) {
  // This may run before init(): the facades are then looked up here, and init() finds them in
  // place.
  lookUpFacades();
  if (window_) window_->present(activationToken);
}

void DesktopIntegrationService::setMinimizeToTray(bool value) {
  minimizeToTray_ = value;
  applyPreventClose();
}

void DesktopIntegrationService::removeTray() {
  if (!trayCreated_) return;
  // Both listeners capture this object's address, so they are taken off even if destroying the
  // icon fails.
  tray_->setEventListener(nullptr);
  tray_->setMenuListener(nullptr);
  try {
    tray_->destroy();
  } catch (...) {
    debugLog("could not remove the tray icon: " + errorText(std::current_exception()));
  }
  // Reached after a failed destroy() as well: the icon then counts as gone and is not tried again.
  trayCreated_ = false;
}

void DesktopIntegrationService::quitApplication() {
  lookUpFacades();
  if (window_) window_->setPreventClose(false);
  // Remembered because removeTray() clears the flag; the listener is told only when there was an
  // icon to lose.
  const bool hadTray = trayCreated_;
  removeTray();
  if (hadTray && trayChanged_) trayChanged_();
  if (!window_) return;
  window_->hide();
  // The coroutine does not keep the service alive, so it carries a weak pointer to alive_, which
  // ends with the service.
  spawn(closeWindowAfterHiding(alive_), "quitting from the tray");
}

Task<void> DesktopIntegrationService::closeWindowAfterHiding(std::weak_ptr<bool> alive) {
  co_await delay(kQuitDelay);
  // The order matters: window_ is a member and may be read only once alive shows that the service
  // still exists.
  if (alive.expired() || !window_) co_return;
  window_->destroy();
}

const AutostartEntry& DesktopIntegrationService::autostart() {
  // Built on first use, and the executable path is settled then: the given one, or the running
  // program's when none was given.
  if (!autostart_) {
    autostart_.emplace(kApplicationName,
                       executablePath_.empty() ? runningExecutablePath() : executablePath_);
  }
  return *autostart_;
}

Task<bool> DesktopIntegrationService::setLaunchAtStartup(bool enabled) {
  // The entry is copied into the closure and nothing after the co_await reads a member, so the
  // file work does not depend on the service's lifetime.
  auto change = [entry = autostart(), enabled] {
    return checked([&] {
      if (enabled) {
        entry.enable();
      } else {
        entry.disable();
      }
      // Reads the file's presence back instead of assuming the change worked; if any step throws,
      // the outcome is false with the reason.
      return entry.isEnabled();
    });
  };
  const AutostartOutcome outcome = co_await runOnWorker(std::move(change));
  if (!outcome.error.empty()) debugLog("could not change the autostart state: " + outcome.error);
  co_return outcome.enabled;
}

Task<bool> DesktopIntegrationService::readLaunchAtStartup() {
  auto read = [entry = autostart()] { return checked([&] { return entry.isEnabled(); }); };
  const AutostartOutcome outcome = co_await runOnWorker(std::move(read));
  if (!outcome.error.empty()) debugLog("could not read the autostart state: " + outcome.error);
  co_return outcome.enabled;
}

void DesktopIntegrationService::updateTrayLabels(const std::string& openLabel,
                                                 const std::string& quitLabel) {
  if (!trayCreated_) return;
  try {
    setMenu(openLabel, quitLabel);
  } catch (...) {
    debugLog("could not refresh the tray menu: " + errorText(std::current_exception()));
  }
}

void DesktopIntegrationService::dispose() {
  if (!initialized_) return;
  // The window is shared and may outlive this service, so the handler that captured it must go.
  if (window_) window_->setEventListener(nullptr);
  removeTray();
  initialized_ = false;
}

void useDesktopIntegration(const PluginRegistry* registry, std::string assetsPath) {
  platformParts() = PlatformParts{registry, std::move(assetsPath)};
}

std::unique_ptr<DesktopIntegrationService> createPlatformDesktopIntegrationService() {
  const PlatformParts& parts = platformParts();
  // Made with the holders, before the first page; the tray and the window's close are taken
  // over once the start is over.
  return std::make_unique<DesktopIntegrationService>(
      [registry = parts.registry] {
        return registry
                   ? std::pair(registry->find<WindowManagerFacade>(), registry->find<TrayFacade>())
                   : std::pair<std::shared_ptr<WindowManagerFacade>, std::shared_ptr<TrayFacade>>();
      },
      parts.assetsPath + "/images/tray_icon.png");
}

}  // namespace quorvel
