#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/bootstrap/local_app_state_service.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/views/auth/account_sync_loading_view.h"
#include "app/ui/views/root/main_view.h"

namespace quorvel {
class AppBootstrap;
class AuthProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AiPendingChangeOverlay;
class AuthFrame;
class AuthPage;
class LoginView;
class RegisterView;
class WindowChrome;
struct LoginViewParams;

// The home of the application: the start-up view until phase 1 of start-up is over, then the main
// view while there is a session (signed in or guest) and the sign-in view (or the registration in
// its place) otherwise; a sign-in made on the sign-in view passes through the account preparation
// first. Password recovery and the two-factor challenge are pages above the sign-in view. A change
// of language relabels the shown view in place. The chrome frames the window from the first screen
// on: its title row or the window's own, never both. A data folder that cannot be opened is said
// in place of all of them.
class AppRootView : public Gtk::Box {
 public:
  enum class Shown { startup, main, login, preparing, registration, dataFolderProblem };

  // `localState` gives the holders the sign-in view clears before a guest session.
  // `mainHolders` gives the holders of the main view when a session begins. Without `chrome` the
  // window keeps its own title bar.
  AppRootView(AuthProvider& auth, AppBootstrap& bootstrap, const CatalogHolder& catalog,
              std::function<LocalStateHolders()> localState,
              std::function<MainViewHolders()> mainHolders, WindowChrome* chrome = nullptr,
              AccountSyncLoadingView::Prepare prepare = {});
  ~AppRootView() override;

  // Each replaces the whole route stack (pages and dialogs above this one) with the view.
  void showPreparation(AuthenticatedSessionSeedMode seedMode);
  // A fresh default sign-in view, also when one is shown; the main view while a session holds.
  void showDefaultLogin();
  // A fresh sign-in view with these parameters (code entry after a registration).
  void showLogin(LoginViewParams params);
  // The registration in place of the sign-in view.
  void showRegistration();
  // Pages pushed above the sign-in view.
  void openPasswordRecovery();
  void openTwoFactorChallenge(AuthenticatedSessionSeedMode seedMode);

  Shown shown() const { return shown_.value_or(Shown::startup); }
  Gtk::Widget* content() const { return content_.get(); }
  // The sign-in view inside its frame; none while another view is shown.
  LoginView* loginView() const { return loginView_; }
  RegisterView* registerView() const { return registerView_; }
  AuthFrame* authFrame() const;
  AccountSyncLoadingView* preparationView() const { return preparationView_.get(); }

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  Shown wanted() const;
  void refresh();
  void switchTo(Shown next, bool rebuild = false);
  void replaceRouteStack();
  void openMainAfterPreparation();
  // The view that asked goes with the change: not inside its own handler.
  void changeLater(std::function<void()> change);
  void showAuthPage(std::unique_ptr<AuthPage> page);

  AuthProvider& auth_;
  AppBootstrap& bootstrap_;
  const CatalogHolder& catalog_;
  std::function<LocalStateHolders()> localState_;
  std::function<MainViewHolders()> mainHolders_;
  WindowChrome& chrome_;
  bool tookOver_ = false;
  sigc::connection takeOverLater_;
  std::unique_ptr<Gtk::Widget> startupView_;
  // Inside `content_` (an AuthPage) while shown.
  LoginView* loginView_ = nullptr;
  RegisterView* registerView_ = nullptr;
  AuthPage* authPage_ = nullptr;
  std::unique_ptr<LoginViewParams> loginParams_;
  bool registering_ = false;
  sigc::connection routeChange_;
  std::unique_ptr<AccountSyncLoadingView> preparationView_;
  AccountSyncLoadingView::Prepare prepare_;
  std::optional<AuthenticatedSessionSeedMode> preparing_;
  sigc::connection lateSwitch_;
  sigc::connection mainAfterPreparation_;
  std::optional<Shown> shown_;
  std::unique_ptr<Gtk::Widget> content_;
  std::unique_ptr<AiPendingChangeOverlay> aiPendingOverlay_;
  sigc::connection authListener_;
  sigc::connection readyListener_;
};

}  // namespace quorvel::ui
