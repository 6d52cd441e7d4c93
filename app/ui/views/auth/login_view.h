#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bootstrap/local_app_state_service.h"
#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AuthProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;
class AuthErrorLine;
class AuthSubmitButton;

// The entry mode a caller asks for.
enum class LoginViewMode { emailPassword, emailCode };

// Fixed for the life of the view; the defaults are what the root and every sign-out show.
struct LoginViewParams {
  LoginViewMode mode = LoginViewMode::emailPassword;
  std::optional<std::string> initialEmail;
  // A sign-in code was already sent to `initialEmail`.
  bool codeSent = false;
  // Shows the notice that registration sent a code.
  bool justRegistered = false;
};

// Where the sign-in view goes on; a missing one is a screen not built yet (nothing happens).
struct LoginViewRoutes {
  // Signed in: the whole route stack becomes the account preparation.
  std::function<void(AuthenticatedSessionSeedMode)> openPreparation;
  // The backend asked for a second factor: the challenge above this view.
  std::function<void(AuthenticatedSessionSeedMode)> openTwoFactorChallenge;
  // "Don't have an account": the registration in place of this view.
  std::function<void()> openRegistration;
  // "Forgot password": the recovery above this view.
  std::function<void()> openPasswordRecovery;
};

// The screen of a user without a session: sign in by password or by an e-mailed code, or start
// without an account. The view keeps no session data: status, error and challenge live in
// AuthProvider, which it follows.
class LoginView : public Gtk::Box {
 public:
  // `localState` gives the holders the warnings read and the guest start wipes.
  LoginView(AuthProvider& auth, std::function<LocalStateHolders()> localState,
            const CatalogHolder& catalog, LoginViewParams params = {}, LoginViewRoutes routes = {});
  ~LoginView() override;

  // Tighter gaps in the landscape frame.
  void setCompact(bool compact);

  // For tests and the frame: the controls.
  bool codeMode() const { return codeMode_; }
  bool codeSent() const { return codeSent_; }
  bool noticeShown() const { return notice_; }
  Gtk::Button& passwordTab() { return passwordTab_; }
  Gtk::Button& codeTab() { return codeTab_; }
  Gtk::Entry& emailField() { return email_.entry(); }
  Gtk::Entry& passwordField() { return passwordRow_.field(); }
  Gtk::Entry& codeField() { return codeField_; }
  Gtk::Label& emailMessage() { return email_.message(); }
  Gtk::Label& passwordMessage() { return passwordMessage_; }
  Gtk::Label& codeMessage() { return codeMessage_; }
  Gtk::Label& noticeLabel() { return noticeLabel_; }
  Gtk::Button& eyeButton() { return passwordRow_.eye(); }
  AuthSubmitButton& primaryButton() { return *primary_; }
  AppButton& resendButton() { return *resend_; }
  AppButton& guestButton() { return *guest_; }
  AppButton& forgotPasswordButton() { return *forgotPassword_; }
  AppButton& registerButton() { return *register_; }
  AuthErrorLine& errorLine() { return *errorLine_; }

 private:
  void build(const CatalogHolder& catalog);
  void setMode(bool code);
  void update();
  void relabelAll(const AppLocalizations& l10n);
  // Validates the visible fields; shows each failing field's message under it.
  bool validate();
  Task<void> onPrimary();
  Task<void> resendCode();
  Task<bool> confirmLocalDataReplacement(AuthenticatedSessionSeedMode mode);
  Task<void> confirmGuestStart();
  LocalStateHolders holders() const;

  AuthProvider& auth_;
  std::function<LocalStateHolders()> localState_;
  const CatalogHolder& catalog_;
  LoginViewRoutes routes_;

  bool codeMode_ = false;
  bool codeSent_ = false;
  bool notice_ = false;

  Gtk::Box tabs_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Button passwordTab_;
  Gtk::Button codeTab_;
  AuthEmailField email_;
  Gtk::Label noticeLabel_;
  Gtk::Box passwordSection_{Gtk::ORIENTATION_VERTICAL, 4};
  AuthPasswordRow passwordRow_;
  AuthLabelledField passwordLabelled_{passwordRow_, passwordRow_.field()};
  Gtk::Label passwordMessage_;
  Gtk::Box codeSection_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Entry codeField_;
  AuthLabelledField codeLabelled_{codeField_, codeField_};
  Gtk::Label codeMessage_;
  std::unique_ptr<AppButton> forgotPassword_;
  std::unique_ptr<AppButton> resend_;
  std::unique_ptr<AuthErrorLine> errorLine_;
  std::unique_ptr<AuthSubmitButton> primary_;
  std::unique_ptr<AppButton> register_;
  std::unique_ptr<AppButton> guest_;
  sigc::connection authListener_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
