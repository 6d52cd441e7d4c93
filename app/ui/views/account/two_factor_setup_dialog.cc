/*
 * Turns the second factor on through one form with three steps: request an emailed code, trade it
 * for a new secret shown as a QR code and as text, then confirm with a code from the
 * authenticator. The constructor builds all three bodies once, and showStep() reveals the one that
 * step_ names. The requests run as spawned coroutines that share busy_, so one runs at a time, and
 * check that the form still exists after each wait. A confirmed setup closes the dialog with the
 * recovery codes, which showTwoFactorSetupDialog() shows before it answers true.
 */
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/ui/components/account/account_result.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/auth/two_factor_code_field.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/qr_code_view.h"
#include "app/ui/components/common/widget_watch.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/two_factor_dialogs.h"

namespace quorvel::ui {
namespace {

constexpr int kSetupWidth = 420;
constexpr int kQrSide = 200;
constexpr const char* kSetupExpired = "twoFactorSetupExpired";

// The key as typed into an authenticator app: monospace, large, letter spacing 1.
void styleKey(Gtk::Label& key) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_family_new("monospace"));
  // An absolute size is in device units rather than points: 16 * PANGO_SCALE gives 16 pixels
  // whatever the font resolution.
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(16 * PANGO_SCALE));
  pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(1 * PANGO_SCALE));
  // The label takes its own reference to the list, so the one held here is dropped right after.
  // The list owns the attributes inserted above; they must not be freed separately.
  gtk_label_set_attributes(key.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

}  // namespace

TwoFactorSetupForm::TwoFactorSetupForm(AccountProvider& account, const CatalogHolder& catalog,
                                       DialogHandle<TwoFactorSetupOutcome>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      account_(account),
      catalog_(catalog),
      handle_(handle.weak()) {
  const AppLocalizations& l10n = catalog.l10n();
  const std::string email = account.email();
  set_size_request(kSetupWidth, -1);

  intro_.pack_start(*wrappedText(l10n.twoFactorSetupIntro(), false), false, false);
  intro_.pack_start(*wrappedText(l10n.accountCodeIntro(email), true), false, false);
  wrapLeft(introError_);
  introError_.get_style_context()->add_class("app-error-text");
  intro_.pack_start(introError_, false, false);

  emailCode_.pack_start(*wrappedText(l10n.accountCodeSentTo(email), true), false, false);
  // The field's callback is start(), the method the submit button runs in this step, so both ways
  // in pass the same guards.
  emailField_ = Gtk::manage(new TwoFactorCodeField(catalog, false, true, [this] { start(); }));
  emailField_->setLabel(&AppLocalizations::accountCodeLabel);
  emailCode_.pack_start(*emailField_, false, false);

  authenticator_.pack_start(*wrappedText(l10n.twoFactorSetupScan(), false), false, false);
  authenticator_.pack_start(qrSlot_, false, false);
  authenticator_.pack_start(*wrappedText(l10n.twoFactorSetupManual(), true), false, false);
  auto* keyRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  key_.set_selectable(true);
  wrapLeft(key_);
  // The key may break between any two characters, so a long one wraps instead of asking for more
  // width.
  key_.set_line_wrap_mode(Pango::WRAP_CHAR);
  styleKey(key_);
  keyRow->pack_start(key_, true, true);
  copyKey_.set_relief(Gtk::RELIEF_NONE);
  copyKey_.add(*Gtk::manage(new AppIcon("content_copy", 20)));
  copyKey_.set_tooltip_text(l10n.twoFactorCopyKey());
  copyKey_.set_valign(Gtk::ALIGN_CENTER);
  nameFromTooltip(copyKey_);
  copyKey_.signal_clicked().connect([this] { copyKey(); });
  keyRow->pack_start(copyKey_, false, false);
  authenticator_.pack_start(*keyRow, false, false);
  authenticator_.pack_start(*wrappedText(l10n.twoFactorSetupEnterCode(), false), false, false);
  authField_ = Gtk::manage(new TwoFactorCodeField(catalog, false, false, [this] { confirm(); }));
  authenticator_.pack_start(*authField_, false, false);

  // The order matters: show_all() skips a widget marked no-show-all, so the children are shown
  // first and the mark is set after. From then on a show_all() on the dialog cannot reveal a step
  // that showStep() has hidden.
  for (Gtk::Box* body : {&intro_, &emailCode_, &authenticator_}) {
    pack_start(*body, false, false);
    body->show_all();
    body->set_no_show_all(true);
  }

  cancel_ = AppButton::moduleText(
      l10n.accountCancel(), [this] { cancel(); }, &accountTabTheme());
  resend_ = AppButton::moduleText(
      l10n.resendCode(), [this] { sendEmailCode(); }, &accountTabTheme());
  resend_->set_no_show_all(true);
  // One button serves all three steps. It reads step_ at the click, so only its label has to
  // change with the step.
  submit_ = Gtk::manage(new BusyButton(l10n.accountContinue(), [this] {
    switch (step_) {
      case Step::intro:
        sendEmailCode();
        break;
      case Step::emailCode:
        start();
        break;
      case Step::authenticator:
        confirm();
        break;
    }
  }));
  show();
  showStep();
}

TwoFactorSetupForm::~TwoFactorSetupForm() = default;

// Hands the form and its three buttons to a new dialog. Call it once per form, since a widget can
// have only one parent.
AppDialog* TwoFactorSetupForm::framed() {
  AppDialogParams params;
  params.title = catalog_.l10n().twoFactorSetupTitle();
  params.content = this;
  params.actions = {cancel_, resend_, submit_};
  params.tabTheme = &accountTabTheme();
  params.scrollable = true;
  return Gtk::manage(new AppDialog(std::move(params)));
}

// Brings the widgets in line with step_, introMessage_ and busy_. The coroutines change those
// fields first and call this afterwards; changing step_ alone leaves the old body on screen.
void TwoFactorSetupForm::showStep() {
  const AppLocalizations& l10n = catalog_.l10n();
  intro_.set_visible(step_ == Step::intro);
  emailCode_.set_visible(step_ == Step::emailCode);
  authenticator_.set_visible(step_ == Step::authenticator);
  resend_->set_visible(step_ == Step::emailCode);
  introError_.set_text(introMessage_.value_or(""));
  introError_.set_visible(introMessage_.has_value());
  submit_->setLabel(step_ == Step::authenticator ? l10n.twoFactorEnable() : l10n.accountContinue());
  // The field that had the focus may have gone with its step.
  if (step_ == Step::intro && !busy_) submit_->grab_focus();
  if (step_ == Step::authenticator) copyKey_.grab_focus();
}

// busy_ is also what the Escape check in showTwoFactorSetupDialog() reads, so while a request runs
// the dialog can be left neither by Cancel nor by Escape.
void TwoFactorSetupForm::setBusy(bool busy) {
  busy_ = busy;
  submit_->setBusy(busy);
  cancel_->set_sensitive(!busy);
  resend_->set_sensitive(!busy);
}

// Closes without an outcome, which the waiting showTwoFactorSetupDialog() turns into false.
void TwoFactorSetupForm::cancel() {
  if (busy_) return;
  closeIfOpen(handle_);
}

// Serves both the first request and "resend"; runSendEmailCode() tells them apart by step_.
void TwoFactorSetupForm::sendEmailCode() {
  if (busy_) return;
  spawn(runSendEmailCode(), "requesting a two-factor setup code");
}

Task<void> TwoFactorSetupForm::runSendEmailCode() {
  // Taken before the wait: the form may be destroyed while the request runs, and after that no
  // member may be touched.
  auto watch = alive_.watch();
  setBusy(true);
  introMessage_.reset();
  emailField_->setErrorText(std::nullopt);
  showStep();
  AccountResult result = co_await account_.requestTwoFactorSetupCode();
  if (!watch) co_return;
  setBusy(false);
  if (result.ok) {
    // Only the first request moves on and empties the field. A successful resend keeps the step
    // and whatever is already typed.
    if (step_ == Step::intro) {
      // A new run: the code of an earlier one is of no use.
      emailField_->entry().set_text("");
      step_ = Step::emailCode;
    }
  } else if (step_ == Step::emailCode) {
    // A failed resend shows where the user is, under the code it was for.
    emailField_->setErrorText(accountMessageFor(catalog_.l10n(), result));
  } else {
    introMessage_ = accountMessageFor(catalog_.l10n(), result);
  }
  showStep();
}

void TwoFactorSetupForm::start() {
  if (busy_ || step_ != Step::emailCode || !emailField_->validate()) return;
  // The coroutine gets its own copy of the trimmed code, so later edits of the field do not change
  // what is sent.
  spawn(runStart(std::string(trimUnicode(emailField_->text()))), "starting two-factor setup");
}

Task<void> TwoFactorSetupForm::runStart(std::string code) {
  auto watch = alive_.watch();
  setBusy(true);
  emailField_->setErrorText(std::nullopt);
  authField_->setErrorText(std::nullopt);
  TwoFactorResult<TwoFactorSetup> result = co_await account_.startTwoFactorSetup(std::move(code));
  if (!watch) co_return;
  setBusy(false);
  // Both are needed: a success without a setup value has no secret to show and is handled as a
  // failure.
  if (result.result.ok && result.value) {
    enterAuthenticator(std::move(*result.value));
  } else {
    emailField_->setErrorText(accountMessageFor(catalog_.l10n(), result.result));
  }
  showStep();
}

void TwoFactorSetupForm::enterAuthenticator(TwoFactorSetup setup) {
  // This step can be entered again after a setup expired. Without the removal the old QR code
  // would stay above the new one.
  if (qr_) qrSlot_.remove(*qr_);
  qr_ = Gtk::manage(new QrCodeView(setup.otpauthUrl(), kQrSide));
  setAccessible(*qr_, ATK_ROLE_IMAGE, catalog_.l10n().twoFactorSetupScan());
  qrSlot_.pack_start(*qr_, false, false);
  // The constructor's show_all() ran before this widget existed, so it has to be shown by itself.
  qr_->show();
  key_.set_text(setup.groupedSecret());
  authField_->entry().set_text("");
  // Moved last, because the URL and the grouped key above are still read from it.
  setup_ = std::move(setup);
  step_ = Step::authenticator;
}

void TwoFactorSetupForm::copyKey() {
  // There is no key before the authenticator step, nor after an expired setup has been dropped.
  if (!setup_) return;
  // The clipboard gets the plain secret, not the grouped form that the label shows.
  Gtk::Clipboard::get()->set_text(setup_->secret());
  showSnackOn(*this, catalog_.l10n().twoFactorKeyCopied());
}

void TwoFactorSetupForm::confirm() {
  if (busy_ || step_ != Step::authenticator || !authField_->validate()) return;
  spawn(runConfirm(std::string(trimUnicode(authField_->text()))), "confirming two-factor setup");
}

Task<void> TwoFactorSetupForm::runConfirm(std::string code) {
  auto watch = alive_.watch();
  setBusy(true);
  authField_->setErrorText(std::nullopt);
  TwoFactorResult<std::vector<std::string>> result =
      co_await account_.confirmTwoFactor(std::move(code));
  if (!watch) co_return;
  if (result.result.ok && result.value) {
    // Busy to the end: the dialog is going.
    if (auto handle = handle_.lock())
      handle->close(TwoFactorSetupOutcome{std::move(*result.value), result.appLockRemoved});
    co_return;
  }
  setBusy(false);
  // An expired setup cannot be confirmed by another code, so its secret is dropped and the user
  // starts again from the intro, where the next email request clears the old code. Other failures
  // keep the step and the secret, and the user can simply type a new code.
  if (result.result.messageKey == kSetupExpired) {
    setup_.reset();
    step_ = Step::intro;
    introMessage_ = catalog_.l10n().twoFactorSetupExpired();
  } else {
    authField_->setErrorText(accountMessageFor(catalog_.l10n(), result.result));
  }
  showStep();
}

Task<bool> showTwoFactorSetupDialog(Gtk::Widget* context, AccountProvider* account,
                                    const CatalogHolder* catalog) {
  WidgetWatch watch(*context);
  auto opened = awaitDialog<TwoFactorSetupOutcome>([&](DialogCallback<TwoFactorSetupOutcome> done) {
    return showTwoFactorDialog<TwoFactorSetupOutcome>(
        *context,
        [account, catalog](DialogHandle<TwoFactorSetupOutcome>& handle,
                           std::function<bool()>& mayEscape) -> Gtk::Widget* {
          auto* form = Gtk::manage(new TwoFactorSetupForm(*account, *catalog, handle));
          // Asked through the form rather than fixed here, so the answer follows busy() as
          // requests start and end.
          mayEscape = [form] { return !form->busy(); };
          return form->framed();
        },
        std::move(done));
  });
  std::optional<TwoFactorSetupOutcome> outcome = co_await opened;
  // No outcome means the dialog was closed before a code was confirmed.
  if (!outcome || !watch) co_return false;
  co_await showRecoveryCodesDialog(context, catalog, std::move(outcome->recoveryCodes));
  // The context is checked again because it may have gone while the recovery codes were open. The
  // answer stays true either way: the factor is on by now.
  if (watch) showSnackOn(*context, catalog->l10n().twoFactorEnabledMessage());
  co_return true;
}

}  // namespace quorvel::ui
