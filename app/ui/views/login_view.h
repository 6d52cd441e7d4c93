#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AuthProvider;
struct LocalStateHolders;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;

// The sign-in view while there is no session. For now it offers only the start without an
// account; the sign-in screens replace it with the e-mail and password forms.
class LoginView : public Gtk::Box {
 public:
  // `localState` gives the holders cleared before a guest session on an account's data.
  LoginView(AuthProvider& auth, std::function<LocalStateHolders()> localState,
            const CatalogHolder& catalog);
  ~LoginView() override;

  AppButton& guestButton() { return *guestButton_; }

 private:
  Task<void> startGuestSession();

  AuthProvider& auth_;
  std::function<LocalStateHolders()> localState_;
  Gtk::Label title_;
  Gtk::Label hint_;
  std::unique_ptr<AppButton> guestButton_;
  bool starting_ = false;
  AliveToken alive_;
};

}  // namespace quorvel::ui
