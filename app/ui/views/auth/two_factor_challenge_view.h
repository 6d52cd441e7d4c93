#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/bootstrap/local_app_state_service.h"
#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AuthProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;
class TwoFactorCodeField;
class WindowAppBar;
class WindowChrome;

struct TwoFactorChallengeRoutes {
  // The code was accepted: the whole stack becomes the account preparation.
  std::function<void(AuthenticatedSessionSeedMode)> openPreparation;
  // Takes this page off, back to the sign-in view underneath.
  std::function<void()> close;
};

// The second step of a sign-in the backend answered with a challenge: a code of the authenticator
// app, or one of the recovery codes. The challenge itself lives in AuthProvider, which it follows;
// once the backend dropped it the only way on is back to the sign-in view.
class TwoFactorChallengeView : public Gtk::Overlay {
 public:
  TwoFactorChallengeView(AuthProvider& auth, const CatalogHolder& catalog,
                         AuthenticatedSessionSeedMode seedMode, TwoFactorChallengeRoutes routes,
                         WindowChrome& chrome);
  ~TwoFactorChallengeView() override;

  // The back action (the bar's button, Escape, "Back to Login"): refused while a call runs; a
  // challenge still pending is cancelled. False when refused.
  bool back();

  bool recovery() const { return recovery_; }
  // Dropped: an error shows and no challenge is pending.
  bool dropped() const;
  AuthFrame& frame() { return frame_; }
  WindowAppBar& appBar() { return *appBar_; }
  Gtk::Label& message() { return message_; }
  TwoFactorCodeField& codeField() { return *codeField_; }
  AuthErrorLine& errorLine() { return errorLine_; }
  AuthSubmitButton& verifyButton() { return verify_; }
  AppButton& modeButton() { return *modeButton_; }
  AuthSubmitButton& backToLoginButton() { return backToLogin_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void makeCodeField();
  void relabelAll(const AppLocalizations& l10n);
  void update();
  void toggleRecovery();
  Task<void> submit();

  AuthProvider& auth_;
  const CatalogHolder& catalog_;
  AuthenticatedSessionSeedMode seedMode_;
  TwoFactorChallengeRoutes routes_;
  bool recovery_ = false;
  bool headerBar_;

  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Label message_;
  Gtk::Box fieldSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<TwoFactorCodeField> codeField_;
  AuthErrorLine errorLine_;
  AuthSubmitButton verify_;
  std::unique_ptr<AppButton> modeButton_;
  AuthSubmitButton backToLogin_;
  std::unique_ptr<Gtk::Widget> formWidth_;
  AuthFrame frame_;
  WindowAppBar* appBar_ = nullptr;
  sigc::connection authListener_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
