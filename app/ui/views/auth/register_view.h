#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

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

// Where the registration goes on; each replaces this view (a missing one: nothing happens).
struct RegisterViewRoutes {
  // Registered: the whole stack becomes the sign-in view in code entry for `email` (trimmed).
  std::function<void(const std::string& email)> openCodeEntry;
  // "Already have an account": the default sign-in view in place of this one.
  std::function<void()> openSignIn;
};

// Creates an account with a name, an e-mail address and a password; the backend then e-mails the
// code that the sign-in view takes. Status and error live in AuthProvider, which it follows.
class RegisterView : public Gtk::Box {
 public:
  RegisterView(AuthProvider& auth, const CatalogHolder& catalog, RegisterViewRoutes routes);
  ~RegisterView() override;

  // Tighter gaps in the landscape frame.
  void setCompact(bool compact);

  // For tests: the controls.
  Gtk::Entry& nameField() { return nameField_; }
  Gtk::Entry& emailField() { return email_.entry(); }
  Gtk::Entry& passwordField() { return passwordRow_.field(); }
  Gtk::Entry& confirmationField() { return confirmationRow_.field(); }
  Gtk::Button& passwordEye() { return passwordRow_.eye(); }
  Gtk::Button& confirmationEye() { return confirmationRow_.eye(); }
  Gtk::Label& nameMessage() { return nameMessage_; }
  Gtk::Label& emailMessage() { return email_.message(); }
  Gtk::Label& passwordMessage() { return passwordMessage_; }
  Gtk::Label& confirmationMessage() { return confirmationMessage_; }
  AuthErrorLine& errorLine() { return *errorLine_; }
  AuthSubmitButton& primaryButton() { return *primary_; }
  AppButton& signInButton() { return *signIn_; }

 private:
  void relabelAll(const AppLocalizations& l10n);
  void update();
  bool validate();
  Task<void> submit();

  AuthProvider& auth_;
  const CatalogHolder& catalog_;
  RegisterViewRoutes routes_;

  Gtk::Entry nameField_;
  AuthLabelledField nameLabelled_{nameField_, nameField_};
  Gtk::Label nameMessage_;
  AuthEmailField email_;
  AuthPasswordRow passwordRow_;
  AuthLabelledField passwordLabelled_{passwordRow_, passwordRow_.field()};
  Gtk::Label passwordMessage_;
  AuthPasswordRow confirmationRow_;
  AuthLabelledField confirmationLabelled_{confirmationRow_, confirmationRow_.field()};
  Gtk::Label confirmationMessage_;
  std::unique_ptr<AuthErrorLine> errorLine_;
  std::unique_ptr<AuthSubmitButton> primary_;
  std::unique_ptr<AppButton> signIn_;
  sigc::connection authListener_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
