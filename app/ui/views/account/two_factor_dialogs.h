#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/two_factor_status.h"
#include "app/repositories/account_repository.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class AccountProvider;
}  // namespace quorvel

namespace quorvel::ui {

class BusyButton;
class QrCodeView;
class TwoFactorCodeField;

// A dialog of the second factor: never dismissed by a tap outside; Escape closes it only while
// `mayEscape`, set by the builder, answers true (a dialog refuses while a request runs).
template <typename T>
using TwoFactorDialogBuilder =
    std::function<Gtk::Widget*(DialogHandle<T>&, std::function<bool()>& mayEscape)>;

template <typename T>
std::shared_ptr<DialogHandle<T>> showTwoFactorDialog(Gtk::Widget& context,
                                                     TwoFactorDialogBuilder<T> builder,
                                                     DialogCallback<T> onResult) {
  auto mayEscape = std::make_shared<std::function<bool()>>();
  auto weak = std::make_shared<std::weak_ptr<DialogHandle<T>>>();
  RouteOptions options;
  options.barrierDismissible = false;
  options.transitionMs = AppDialogStyle::kDialogTransitionMs;
  options.onBarrierTap = [mayEscape, weak] {
    GdkEvent* event = gtk_get_current_event();
    const bool key = event && event->type == GDK_KEY_PRESS;
    if (event) gdk_event_free(event);
    if (key && *mayEscape && (*mayEscape)()) closeIfOpen(*weak);
  };
  auto handle = detail::openRoute<T>(
      context,
      [builder = std::move(builder), mayEscape](DialogHandle<T>& h) {
        return builder(h, *mayEscape);
      },
      std::move(onResult), std::move(options));
  *weak = handle;
  return handle;
}

// One snack bar on the overlay of `context`.
void showSnackOn(Gtk::Widget& context, const std::string& text);

// What the setup dialog closes with: the new recovery codes and whether the server removed the
// app lock (not acted upon on this platform).
struct TwoFactorSetupOutcome {
  std::vector<std::string> recoveryCodes;
  bool appLockRemoved = false;
};

// The body of the setup dialog: the introduction, the e-mailed code, then the authenticator with
// its QR code. One request at a time; while it runs every action is disabled.
class TwoFactorSetupForm : public Gtk::Box {
 public:
  enum class Step { intro, emailCode, authenticator };

  TwoFactorSetupForm(AccountProvider& account, const CatalogHolder& catalog,
                     DialogHandle<TwoFactorSetupOutcome>& handle);
  ~TwoFactorSetupForm() override;
  AppDialog* framed();

  // What the controls run (the pointer, the keyboard and tests share them).
  void sendEmailCode();
  void start();
  void confirm();
  void copyKey();
  void cancel();

  Step step() const { return step_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& introMessage() const { return introMessage_; }
  TwoFactorCodeField& emailField() { return *emailField_; }
  TwoFactorCodeField& authenticatorField() { return *authField_; }
  QrCodeView* qrCode() { return qr_; }
  std::string shownKey() const { return key_.get_text(); }
  BusyButton& mainButton() { return *submit_; }
  AppButton& resendButton() { return *resend_; }

 private:
  void showStep();
  void setBusy(bool busy);
  void enterAuthenticator(TwoFactorSetup setup);
  Task<void> runSendEmailCode();
  Task<void> runStart(std::string code);
  Task<void> runConfirm(std::string code);

  AccountProvider& account_;
  const CatalogHolder& catalog_;
  std::weak_ptr<DialogHandle<TwoFactorSetupOutcome>> handle_;
  AliveToken alive_;
  Step step_ = Step::intro;
  bool busy_ = false;
  std::optional<TwoFactorSetup> setup_;
  std::optional<std::string> introMessage_;

  Gtk::Box intro_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label introError_;
  Gtk::Box emailCode_{Gtk::ORIENTATION_VERTICAL, 10};
  TwoFactorCodeField* emailField_ = nullptr;
  Gtk::Box authenticator_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box qrSlot_{Gtk::ORIENTATION_VERTICAL};
  QrCodeView* qr_ = nullptr;
  Gtk::Label key_;
  Gtk::Button copyKey_;
  TwoFactorCodeField* authField_ = nullptr;
  AppButton* cancel_ = nullptr;
  AppButton* resend_ = nullptr;
  BusyButton* submit_ = nullptr;
};

// The body of the code dialog that turns the second factor off (an authenticator or a recovery
// code) or replaces the recovery codes (an authenticator code). It closes with the new codes; a
// turn-off closes with no codes.
class TwoFactorCodeForm : public Gtk::Box {
 public:
  enum class Purpose { disable, regenerate };

  TwoFactorCodeForm(Purpose purpose, AccountProvider& account, const CatalogHolder& catalog,
                    DialogHandle<std::vector<std::string>>& handle);
  AppDialog* framed();

  void submit();
  void switchMode();
  void cancel();

  bool recovery() const { return recovery_; }
  bool busy() const { return busy_; }
  TwoFactorCodeField& field() { return *field_; }
  Gtk::Button* modeButton() { return modeButton_; }
  BusyButton& mainButton() { return *submit_; }

 private:
  void buildField();
  void setBusy(bool busy);
  Task<void> runSubmit(std::string code);

  Purpose purpose_;
  AccountProvider& account_;
  const CatalogHolder& catalog_;
  std::weak_ptr<DialogHandle<std::vector<std::string>>> handle_;
  AliveToken alive_;
  bool recovery_ = false;
  bool busy_ = false;
  Gtk::Box fieldSlot_{Gtk::ORIENTATION_VERTICAL};
  TwoFactorCodeField* field_ = nullptr;
  AppButton* modeButton_ = nullptr;
  AppButton* cancel_ = nullptr;
  BusyButton* submit_ = nullptr;
};

// The body of the dialog that shows fresh recovery codes once; only "I saved them" closes it.
class RecoveryCodesForm : public Gtk::Box {
 public:
  RecoveryCodesForm(const CatalogHolder& catalog, std::vector<std::string> codes,
                    DialogHandle<bool>& handle);
  AppDialog* framed();

  // The codes one per line, without a line feed after the last.
  static std::string joined(const std::vector<std::string>& codes);
  void copyCodes();
  void saved();
  std::string shownCodes() const { return codes_.get_text(); }

 private:
  const CatalogHolder& catalog_;
  std::vector<std::string> codeList_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  Gtk::EventBox box_;
  Gtk::Label codes_;
  AppButton* copy_ = nullptr;
  AppButton* saved_ = nullptr;
};

// The whole setup: the dialog, then the recovery codes, then "Two-factor authentication is on".
// True when the second factor was turned on.
Task<bool> showTwoFactorSetupDialog(Gtk::Widget* context, AccountProvider* account,
                                    const CatalogHolder* catalog);
// Turning the second factor off; "Two-factor authentication is off" once it is.
Task<void> showDisableTwoFactorDialog(Gtk::Widget* context, AccountProvider* account,
                                      const CatalogHolder* catalog);
// New recovery codes, shown once they arrive.
Task<void> showRegenerateRecoveryCodesDialog(Gtk::Widget* context, AccountProvider* account,
                                             const CatalogHolder* catalog);
Task<void> showRecoveryCodesDialog(Gtk::Widget* context, const CatalogHolder* catalog,
                                   std::vector<std::string> codes);

}  // namespace quorvel::ui
