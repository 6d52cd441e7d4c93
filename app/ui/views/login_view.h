#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/common/async/task.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AppHolders;
}

namespace quorvel::ui {

class AppButton;

// The sign-in view while there is no session. For now it offers only the start without an
// account; the sign-in screens replace it with the e-mail and password forms.
class LoginView : public Gtk::Box {
 public:
  LoginView(AppHolders& holders, const AppLocalizations& l10n);
  ~LoginView() override;

  AppButton& guestButton() { return *guestButton_; }

 private:
  Task<void> startGuestSession();

  AppHolders& holders_;
  Gtk::Label title_;
  Gtk::Label hint_;
  std::unique_ptr<AppButton> guestButton_;
  bool starting_ = false;
  AliveToken alive_;
};

}  // namespace quorvel::ui
