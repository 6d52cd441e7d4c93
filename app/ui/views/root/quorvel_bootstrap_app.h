#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bootstrap/app_bootstrap.h"
#include "app/bootstrap/desktop_integration_starter.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/views/root/app_start.h"

namespace quorvel {
class AppHolders;
}

namespace quorvel::ui {

class AppRootView;
class DesktopTextScale;
class ThemeBinding;
struct SettingsDialogServices;

// The root of the window: the application shell (theme, language, desktop integration start) with
// the root view as its first route, and the start-up run after the first frame.
class QuorvelBootstrapApp : public AppOverlay {
 public:
  QuorvelBootstrapApp(AppHolders& holders, ScheduleAfterFirstFrame schedule);
  ~QuorvelBootstrapApp() override;

  AppBootstrap& bootstrap() { return bootstrap_; }
  AppRootView& rootView() { return *root_; }
  const AppLocalizations& localizations() const { return catalog_.l10n(); }
  const std::string& language() const { return catalog_.language(); }
  const CatalogHolder& catalog() const { return catalog_; }

 private:
  // Follows the chosen language (the system's when none) and the colour style.
  void followSettings(bool force);
  void leaveRevokedSession();
  SettingsDialogServices settingsDialogServices();
  // The "Shared with you" page above `context` (the account page, the Today panel).
  void openInvitations(Gtk::Widget& context);

  AppHolders& holders_;
  AppBootstrap bootstrap_;
  DesktopIntegrationStarter desktopStarter_;
  CatalogHolder catalog_;
  std::unique_ptr<DesktopTextScale> textScale_;
  std::unique_ptr<ThemeBinding> themeBinding_;
  std::unique_ptr<AppRootView> root_;
  sigc::connection settingsListener_;
  sigc::connection readyListener_;
  sigc::connection finishedListener_;
  sigc::connection settingsWriteFailed_;
  sigc::connection sessionPersistFailed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel::ui
