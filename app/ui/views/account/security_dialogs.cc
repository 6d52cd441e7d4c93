/*
 * Two dialogs that confirm an account change with a code sent by email share one two-state form,
 * CodeConfirmedForm. Submitting the first state asks for the code through request_; on success
 * runSendCode swaps firstState_ for the code field, and the next submit hands the code to the
 * derived form. The derived forms supply the first state's content, its checks and the final call.
 * Replies can arrive after a dialog has closed, so the coroutines test alive_ and the handle or
 * work on copies made before waiting.
 */
#include "app/ui/views/account/security_dialogs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/common/text/utf16.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/account/account_result.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/auth/two_factor_code_field.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/views/account/account_parts.h"

namespace quorvel::ui {
namespace {

using CodeHandle = DialogHandle<bool>;

// The shared frame of both dialogs: the first state (filled in by the dialog), then, once a code
// was sent, the code field; Cancel, "Resend Code" in the code state, and the submit button, busy
// while the account holder is.
class CodeConfirmedForm : public Gtk::Box {
 public:
  // The form itself becomes the dialog's content, beside the three buttons its constructor made.
  // Resend is listed from the start but stays hidden until a code was sent.
  AppDialog* framed(const std::string& title) {
    AppDialogParams params;
    params.title = title;
    params.content = this;
    params.actions = {cancel_, resend_, submit_};
    params.tabTheme = &accountTabTheme();
    return Gtk::manage(new AppDialog(std::move(params)));
  }

 protected:
  // services_ is declared before codeField_, so it is already set when the field's initializer
  // reads its catalog; that order has to stay.
  CodeConfirmedForm(SecurityDialogServices services, CodeHandle& handle,
                    std::function<Task<AccountResult>(AccountProvider*)> request)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
        services_(std::move(services)),
        handle_(handle.weak()),
        request_(std::move(request)),
        codeField_(services_.catalog, false, true, [this] { submit(); }) {
    const AppLocalizations& l10n = services_.catalog.l10n();
    pack_start(firstState_, false, false);
    sentTo_ = wrappedText(l10n.accountCodeSentTo(services_.account.email()), true);
    codeState_.pack_start(*sentTo_, false, false);
    codeField_.setLabel(&AppLocalizations::accountCodeLabel);
    codeState_.pack_start(codeField_, false, false);
    pack_start(codeState_, false, false);
    codeState_.show_all_children();
    // The children are shown first and the box is then left out of show_all, which the derived
    // constructors call. runSendCode can later reveal the whole code state with one show().
    codeState_.set_no_show_all(true);
    cancel_ = AppButton::moduleText(
        l10n.accountCancel(), [this] { closeIfOpen(handle_); }, &accountTabTheme());
    resend_ = AppButton::moduleText(
        l10n.resendCode(), [this] { sendCode(); }, &accountTabTheme());
    resend_->set_no_show_all(true);
    submit_ = Gtk::manage(new BusyButton(l10n.accountContinue(), [this] { submit(); }));
    accountListener_ = services_.account.addListener([this] { followBusy(); });
    // The account may already be loading when the dialog opens, so the button's first state is set
    // here without waiting for the listener.
    followBusy();
  }
  ~CodeConfirmedForm() override { accountListener_.disconnect(); }

  // Continue in the first state; Save or Schedule in the code state with a complete code.
  virtual void submitFirst() = 0;
  virtual void submitCode(std::string code) = 0;
  virtual void enterCodeState() {}

  bool open() const {
    auto handle = handle_.lock();
    return handle && handle->isOpen();
  }

  // Asks for a code; on success the dialog moves to its code state, else the reason is told and
  // nothing changes.
  void sendCode() { spawn(runSendCode(), "requesting an account code"); }

  SecurityDialogServices services_;
  std::weak_ptr<CodeHandle> handle_;
  AliveToken alive_;
  Gtk::Box firstState_{Gtk::ORIENTATION_VERTICAL, 10};
  BusyButton* submit_ = nullptr;

 private:
  // The button follows the account as a whole, so another account request in progress blocks
  // submitting too.
  void followBusy() { submit_->setBusy(services_.account.isLoading()); }

  void submit() {
    // The button and the code field both come here. codeSent_ picks the stage, and a code that
    // fails validate() is not sent.
    if (submit_->busy()) return;
    if (!codeSent_) {
      submitFirst();
    } else if (codeField_.validate()) {
      submitCode(codeField_.text());
    }
  }

  Task<void> runSendCode() {
    auto watch = alive_.watch();
    AccountResult result = co_await request_(&services_.account);
    // watch has to come first: open() reads a member, which is gone if the form is.
    if (!watch || !open()) co_return;
    if (!result.ok) {
      showAccountResult(*this, services_.catalog.l10n(), result);
      co_return;
    }
    // A resend succeeds with the code state already showing, so nothing is switched twice.
    if (codeSent_) co_return;
    codeSent_ = true;
    firstState_.hide();
    codeState_.show();
    resend_->show();
    enterCodeState();
  }

  std::function<Task<AccountResult>(AccountProvider*)> request_;
  bool codeSent_ = false;
  Gtk::Box codeState_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label* sentTo_ = nullptr;
  TwoFactorCodeField codeField_;
  AppButton* cancel_ = nullptr;
  AppButton* resend_ = nullptr;
  sigc::connection accountListener_;
};

// One password field of the first state with its message below.
struct PasswordField {
  AuthPasswordRow row;
  Gtk::Label message;

  void build(Gtk::Box& into, const std::string& name, const AppLocalizations& l10n) {
    row.setTexts(name, l10n.showPassword(), l10n.hidePassword());
    styleAuthFieldMessage(message);
    into.pack_start(row, false, false);
    into.pack_start(message, false, false);
    row.show();
  }
  std::string text() { return row.field().get_text(); }
  // Shows the rule's message; true when there is none.
  bool check(const std::string& error) {
    showAuthFieldMessage(row.field(), message, error);
    return error.empty();
  }
};

class ChangePasswordForm : public CodeConfirmedForm {
 public:
  // Whether the account has a password is read once, so the fields, title, checks and request
  // agree for as long as the dialog is open. Without one, current_ is not built into the form.
  ChangePasswordForm(SecurityDialogServices services, CodeHandle& handle)
      : CodeConfirmedForm(
            std::move(services), handle,
            [](AccountProvider* account) { return account->requestPasswordChangeCode(); }),
        hasPassword_(services_.auth.hasPassword()) {
    const AppLocalizations& l10n = services_.catalog.l10n();
    if (hasPassword_) current_.build(firstState_, l10n.accountCurrentPassword(), l10n);
    fresh_.build(firstState_, l10n.accountNewPassword(), l10n);
    confirmation_.build(firstState_, l10n.accountConfirmNewPassword(), l10n);
    firstState_.pack_start(*wrappedText(l10n.accountCodeIntro(services_.account.email()), true),
                           false, false);
    // Enter in a field goes straight to submitFirst, past the busy test in submit(), which is why
    // submitFirst has its own.
    for (PasswordField* field : {&current_, &fresh_, &confirmation_}) {
      field->row.field().signal_activate().connect([this] { submitFirst(); });
    }
    firstField().signal_map().connect([this] { firstField().grab_focus(); });
    show_all();
  }

  std::string title() const {
    const AppLocalizations& l10n = services_.catalog.l10n();
    return hasPassword_ ? l10n.accountChangePassword() : l10n.accountSetPassword();
  }

 private:
  Gtk::Entry& firstField() { return (hasPassword_ ? current_ : fresh_).row.field(); }

  void submitFirst() override {
    if (submit_->busy()) return;
    const AppLocalizations& l10n = services_.catalog.l10n();
    // An account without a password has no current one to ask for, so this rule passes at once.
    // The later rules use &=, which does not short-circuit, so every faulty field gets its message
    // in one go.
    bool valid = !hasPassword_ ||
                 current_.check(current_.text().empty() ? l10n.passwordRequired() : std::string());
    const std::string fresh = fresh_.text();
    // Length is counted in UTF-16 units, not bytes: pässwört has 8 units and passes, though it
    // takes 10 bytes in UTF-8, while passwör has 7 and is too short.
    valid &= fresh_.check(fresh.empty()            ? l10n.passwordRequired()
                          : utf16Length(fresh) < 8 ? l10n.passwordTooShort()
                                                   : std::string());
    // Two empty fields match, so the confirmation raises no message of its own; the new password's
    // rule already stops that case.
    valid &= confirmation_.check(confirmation_.text() == fresh ? std::string()
                                                               : l10n.passwordsDoNotMatch());
    if (valid) sendCode();
  }

  void enterCodeState() override { submit_->setLabel(services_.catalog.l10n().accountSave()); }

  void submitCode(std::string code) override {
    // The password fields are hidden by now but still hold their text. For an account without a
    // password the current one is sent empty.
    spawn(save(std::move(code), hasPassword_ ? current_.text() : std::string(), fresh_.text()),
          "changing the password");
  }

  Task<void> save(std::string code, std::string current, std::string fresh) {
    // The page hears the reply even when this dialog has gone meanwhile.
    std::function<void(const AccountResult&)> told = services_.passwordChanged;
    // What is needed after the wait is copied to locals, as the form may be gone by then or go
    // with the closing below. A failure leaves the dialog open for another try, and told hears
    // either result.
    std::weak_ptr<CodeHandle> handle = handle_;
    AccountResult result = co_await services_.account.changePassword(
        std::move(code), std::move(current), std::move(fresh));
    if (result.ok) closeIfOpen(handle);
    if (told) told(result);
  }

  bool hasPassword_;
  PasswordField current_, fresh_, confirmation_;
};

class DeleteAccountForm : public CodeConfirmedForm {
 public:
  DeleteAccountForm(SecurityDialogServices services, CodeHandle& handle)
      : CodeConfirmedForm(std::move(services), handle,
                          [](AccountProvider* account) { return account->requestDeletionCode(); }) {
    const AppLocalizations& l10n = services_.catalog.l10n();
    firstState_.pack_start(*wrappedText(l10n.accountDeleteGraceIntro(), false), false, false);
    firstState_.pack_start(*wrappedText(l10n.accountDeleteSignOutNote(), true), false, false);
    firstState_.pack_start(*wrappedText(l10n.accountCodeIntro(services_.account.email()), true),
                           false, false);
    show_all();
  }

 private:
  void submitFirst() override { sendCode(); }

  void enterCodeState() override {
    submit_->setLabel(services_.catalog.l10n().accountDeleteScheduleButton());
    submit_->get_style_context()->add_class("app-error-colors");
  }

  void submitCode(std::string code) override {
    spawn(schedule(std::move(code)), "scheduling the account deletion");
  }

  Task<void> schedule(std::string code) {
    auto watch = alive_.watch();
    // Copied because the providers and the callback are used after waits, the callback even after
    // the dialog has been closed.
    SecurityDialogServices services = services_;
    AccountDeletionResult result = co_await services.account.scheduleDeletion(std::move(code));
    if (!watch || !open()) co_return;
    if (!result.result.ok) {
      showAccountResult(*this, services.catalog.l10n(), result.result);
      co_return;
    }
    // Signing out comes only after the deletion was accepted. It is another wait, so the form must
    // be tested again before handle_ is read.
    co_await services.auth.signOut();
    if (!watch || !open()) co_return;
    closeIfOpen(handle_);
    if (services.deletionScheduled) services.deletionScheduled(result.deletionScheduledAt);
  }
};

template <typename Form>
void openCodeConfirmed(Gtk::Widget& context, SecurityDialogServices services,
                       std::function<std::string(Form&)> title) {
  // The dialog's own result is ignored: outcomes reach the opener through the callbacks in
  // services.
  showAppDialog<bool>(
      context,
      [services = std::move(services), title](CodeHandle& handle) -> Gtk::Widget* {
        // The title is asked of the finished form, because it can depend on the form's state, as
        // with changing or setting a password.
        auto* form = Gtk::manage(new Form(services, handle));
        return form->framed(title(*form));
      },
      [](std::optional<bool>) {});
}

}  // namespace

void openChangePasswordDialog(Gtk::Widget& context, SecurityDialogServices services) {
  openCodeConfirmed<ChangePasswordForm>(context, std::move(services),
                                        [](ChangePasswordForm& form) { return form.title(); });
}

void openDeleteAccountDialog(Gtk::Widget& context, SecurityDialogServices services) {
  const std::string title = services.catalog.l10n().accountDeleteAccount();
  openCodeConfirmed<DeleteAccountForm>(context, std::move(services),
                                       [title](DeleteAccountForm&) { return title; });
}

}  // namespace quorvel::ui
