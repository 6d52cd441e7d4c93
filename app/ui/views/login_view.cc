/*
 * Builds a centred column with a title, a hint and one button, and starts a session without an
 * account when the button is pressed. The click handler sets `starting_` and spawns
 * `startGuestSession`, which clears local data that belongs to an account before it asks
 * `AuthProvider` to continue. That coroutine can outlive the view, so after each wait it checks
 * the alive token before it touches a member.
 */
#include "app/ui/views/login_view.h"

#include "app/bootstrap/local_app_state_service.h"
#include "app/common/async/spawn.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/localized.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

LoginView::LoginView(AuthProvider& auth, std::function<LocalStateHolders()> localState,
                     const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), auth_(auth), localState_(std::move(localState)) {
  set_name("login-view");
  get_style_context()->add_class("app-root");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  bindText(title_, catalog, &AppLocalizations::appTitle);
  title_.get_style_context()->add_class("app-panel-title");
  bindText(hint_, catalog, &AppLocalizations::startWithoutAccount);
  hint_.get_style_context()->add_class("app-muted");
  guestButton_ = std::make_unique<AppButton>(catalog.l10n().startWithoutAccountAction(), [this] {
    // A second click while the first start is still running does nothing; the coroutine resets the
    // flag when it ends.
    if (starting_) return;
    starting_ = true;
    spawn(startGuestSession(), "starting without an account");
  });
  relabel(*guestButton_, catalog, [this](const AppLocalizations& l10n) {
    guestButton_->setText(l10n.startWithoutAccountAction());
  });
  pack_start(title_, false, false);
  pack_start(hint_, false, false);
  pack_start(*guestButton_, false, false);
  show_all_children();
}

LoginView::~LoginView() = default;

Task<void> LoginView::startGuestSession() {
  // The watch and the local `auth` are taken before the first suspension, so that nothing after a
  // `co_await` reads a member of a view that may be gone.
  auto watch = alive_.watch();
  AuthProvider& auth = auth_;
  LocalStateHolders holders;
  if (localState_) holders = localState_();
  holders.auth = &auth;
  // Data of an account never passes into a guest session.
  if (AuthProvider::storedLocalDataOwner().value_or(LocalDataOwner::none()).belongsToAccount()) {
    try {
      co_await LocalAppStateService::clearForSignedOutProviders(std::move(holders));
    } catch (...) {
      reportException("while removing local data");
      // A failed clearing ends here without a guest session, and the button works again for
      // another try.
      if (watch.alive()) starting_ = false;
      co_return;
    }
  }
  co_await auth.continueWithoutAccount();
  if (watch.alive()) starting_ = false;
}

}  // namespace quorvel::ui
