#include "app/ui/views/login_view.h"

#include "app/bootstrap/app_holders.h"
#include "app/bootstrap/local_app_state_service.h"
#include "app/common/async/spawn.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/common/app_button.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

LoginView::LoginView(AppHolders& holders, const AppLocalizations& l10n)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), holders_(holders) {
  set_name("login-view");
  get_style_context()->add_class("app-root");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  title_.set_text(l10n.appTitle());
  title_.get_style_context()->add_class("app-panel-title");
  hint_.set_text(l10n.startWithoutAccount());
  hint_.get_style_context()->add_class("app-muted");
  guestButton_ = std::make_unique<AppButton>(l10n.startWithoutAccountAction(), [this] {
    if (starting_) return;
    starting_ = true;
    spawn(startGuestSession(), "starting without an account");
  });
  pack_start(title_, false, false);
  pack_start(hint_, false, false);
  pack_start(*guestButton_, false, false);
  show_all_children();
}

LoginView::~LoginView() = default;

Task<void> LoginView::startGuestSession() {
  auto watch = alive_.watch();
  AppHolders& holders = holders_;
  // Data of an account never passes into a guest session.
  if (AuthProvider::storedLocalDataOwner().value_or(LocalDataOwner::none()).belongsToAccount()) {
    try {
      co_await LocalAppStateService::clearForSignedOutProviders(holders.localStateHolders());
    } catch (...) {
      reportException("while removing local data");
      if (watch.alive()) starting_ = false;
      co_return;
    }
  }
  co_await holders.auth().continueWithoutAccount();
  if (watch.alive()) starting_ = false;
}

}  // namespace quorvel::ui
