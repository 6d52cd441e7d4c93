#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AuthProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;
class AppIcon;
class AuthErrorLine;
class AuthSubmitButton;

// Asks the backend to e-mail a password-reset link; once accepted the form gives way to a
// confirmation that names no address. Both of its "Back to Login" buttons run `close`.
class PasswordRecoveryView : public Gtk::Box {
 public:
  PasswordRecoveryView(AuthProvider& auth, const CatalogHolder& catalog,
                       std::function<void()> close);
  ~PasswordRecoveryView() override;

  // Tighter gaps and the smaller envelope in the landscape frame.
  void setCompact(bool compact);

  bool sent() const { return sent_; }
  Gtk::Label& subtitle() { return subtitle_; }
  Gtk::Entry& emailField() { return email_.entry(); }
  Gtk::Label& emailMessage() { return email_.message(); }
  AuthErrorLine& errorLine() { return *errorLine_; }
  AuthSubmitButton& primaryButton() { return *primary_; }
  AppButton& backButton() { return *back_; }
  // The confirmation's parts.
  AppIcon& envelope() { return *envelope_; }
  Gtk::Label& checkTitle() { return checkTitle_; }
  Gtk::Label& sentLabel() { return sentLabel_; }
  AppButton& confirmationBackButton() { return *confirmationBack_; }

 private:
  void relabelAll(const AppLocalizations& l10n);
  void update();
  Task<void> submit();

  AuthProvider& auth_;
  const CatalogHolder& catalog_;
  std::function<void()> close_;
  bool sent_ = false;

  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Label subtitle_;
  AuthEmailField email_;
  std::unique_ptr<AuthErrorLine> errorLine_;
  std::unique_ptr<AuthSubmitButton> primary_;
  std::unique_ptr<AppButton> back_;
  Gtk::Box confirmation_{Gtk::ORIENTATION_VERTICAL, 14};
  std::unique_ptr<AppIcon> envelope_;
  Gtk::Label checkTitle_;
  Gtk::Label sentLabel_;
  std::unique_ptr<AppButton> confirmationBack_;
  sigc::connection authListener_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
