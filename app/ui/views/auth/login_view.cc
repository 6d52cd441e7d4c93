/*
 * Signs the user in by password or by emailed code, or starts a guest session. codeMode_ and
 * codeSent_ hold the form's state, and update() derives from them and from the auth holder what is
 * visible, enabled and written on the main button. That button and the Enter key both run
 * onPrimary(), which validates, asks before local data would be replaced, calls the auth holder
 * and then follows a route. Routes may replace the view, so the coroutines check that it is alive
 * after waits before using it again.
 */
#include "app/ui/views/auth/login_view.h"

#include "app/bootstrap/app_bootstrap.h"
#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/localized.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

namespace {

// A confirmation with a message (and an optional note under it) and two text actions; true only
// for the second, which has the focus when it opens unless it removes something.
Task<bool> confirm(Gtk::Widget& context, std::string title, std::string message,
                   std::optional<std::string> note, std::string cancel, std::string accept,
                   bool removes) {
  // The texts are parameters by value, so they live in this coroutine's frame until the dialog
  // answers, and the references captured by the builder stay valid.
  auto answer = awaitDialog<bool>([&](DialogCallback<bool> done) {
    return showAppDialog<bool>(
        context,
        [&](DialogHandle<bool>& handle) -> Gtk::Widget* {
          auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
          for (const std::string* text : {&message, note ? &*note : nullptr}) {
            // A missing note is a null entry in the list and adds no label.
            if (!text) continue;
            auto* label = wrappedLabel(*text, 52);
            column->pack_start(*label, false, false);
          }
          auto* no = Gtk::manage(new AppButton(
              cancel, [&handle] { handle.close(false); }, AppButtonVariant::text));
          auto* yes = Gtk::manage(new AppButton(
              accept, [&handle] { handle.close(true); }, AppButtonVariant::text));
          if (!removes) setInitialFocus(*yes);
          AppDialogParams params;
          params.title = title;
          params.content = column;
          params.actions = {no, yes};
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        std::move(done));
  });
  std::optional<bool> result = co_await answer;
  // A dialog closed without a choice gives an empty result, which does not equal true and so
  // counts as a refusal.
  co_return result == true;
}

}  // namespace

LoginView::LoginView(AuthProvider& auth, std::function<LocalStateHolders()> localState,
                     const CatalogHolder& catalog, LoginViewParams params, LoginViewRoutes routes)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      auth_(auth),
      localState_(std::move(localState)),
      catalog_(catalog),
      routes_(std::move(routes)),
      codeMode_(params.mode == LoginViewMode::emailCode),
      codeSent_(params.codeSent),
      notice_(params.justRegistered),
      email_([this] { spawn(onPrimary(), "signing in"); }) {
  set_name("login-view");
  // The callers' address is trimmed before it reaches the field.
  if (params.initialEmail) email_.entry().set_text(authTrimmed(*params.initialEmail));
  // Has to run before relabelAll() and update(): both use the buttons that build() creates.
  build(catalog);
  authListener_ = auth_.addListener([this] { update(); });
  relabel(*this, catalog, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
  update();
}

// The listener captures this view and must not outlive it.
LoginView::~LoginView() { authListener_.disconnect(); }

void LoginView::build(const CatalogHolder& catalog) {
  const AppLocalizations& l10n = catalog.l10n();
  // Mode switch: two equal tabs in one rounded container.
  tabs_.set_homogeneous(true);
  tabs_.get_style_context()->add_class("auth-mode-selector");
  for (Gtk::Button* tab : {&passwordTab_, &codeTab_}) {
    tab->get_style_context()->add_class("auth-mode-tab");
    tab->set_relief(Gtk::RELIEF_NONE);
    tabs_.pack_start(*tab, true, true);
  }
  passwordTab_.signal_clicked().connect([this] { setMode(false); });
  codeTab_.signal_clicked().connect([this] { setMode(true); });
  pack_start(tabs_, false, false);

  setInitialFocus(email_.entry());
  email_.packInto(*this);

  noticeLabel_.get_style_context()->add_class("auth-notice");
  wrapCentred(noticeLabel_);
  noticeLabel_.set_no_show_all(true);
  pack_start(noticeLabel_, false, false);

  // Password, its eye toggle and "forgot password".
  passwordRow_.field().signal_activate().connect([this] { spawn(onPrimary(), "signing in"); });
  styleAuthFieldMessage(passwordMessage_);
  forgotPassword_ = std::make_unique<AppButton>(
      l10n.forgotPassword(),
      [this] {
        // Routes are optional; without one the button does nothing.
        if (routes_.openPasswordRecovery) routes_.openPasswordRecovery();
      },
      AppButtonVariant::text);
  forgotPassword_->set_halign(Gtk::ALIGN_END);
  passwordSection_.pack_start(passwordLabelled_, false, false);
  passwordSection_.pack_start(passwordMessage_, false, false);
  passwordSection_.pack_start(*forgotPassword_, false, false);
  // Keeps show_all_children() at the end of build() from revealing the section. It also leaves the
  // children unshown, which is why update() shows them itself.
  passwordSection_.set_no_show_all(true);
  pack_start(passwordSection_, false, false);

  // Code and "resend code".
  styleAuthField(codeField_);
  codeField_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  codeField_.signal_activate().connect([this] { spawn(onPrimary(), "signing in"); });
  styleAuthFieldMessage(codeMessage_);
  resend_ = std::make_unique<AppButton>(
      l10n.resendCode(), [this] { spawn(resendCode(), "sending a sign-in code"); },
      AppButtonVariant::text);
  resend_->set_halign(Gtk::ALIGN_END);
  codeSection_.pack_start(codeLabelled_, false, false);
  codeSection_.pack_start(codeMessage_, false, false);
  codeSection_.pack_start(*resend_, false, false);
  codeSection_.set_no_show_all(true);
  pack_start(codeSection_, false, false);

  errorLine_ = std::make_unique<AuthErrorLine>();
  pack_start(*errorLine_, false, false);

  primary_ = std::make_unique<AuthSubmitButton>(l10n.signIn(),
                                                [this] { spawn(onPrimary(), "signing in"); });
  pack_start(*primary_, false, false);

  // Copied: the registration replaces this view.
  register_ = std::make_unique<AppButton>(
      l10n.dontHaveAccount(),
      [this] {
        if (auto open = routes_.openRegistration) open();
      },
      AppButtonVariant::text);
  pack_start(*register_, false, false);
  guest_ = std::make_unique<AppButton>(
      l10n.startWithoutAccount(),
      [this] { spawn(confirmGuestStart(), "starting without an account"); },
      AppButtonVariant::text);
  pack_start(*guest_, false, false);
  show_all_children();
}

void LoginView::setCompact(bool compact) { set_spacing(compact ? 10 : 14); }

// Ends with update(), because the main button's text depends on the mode as well as the language
// and is set only there.
void LoginView::relabelAll(const AppLocalizations& l10n) {
  passwordTab_.set_label(l10n.password());
  codeTab_.set_label(l10n.emailCode());
  setAccessible(passwordTab_, ATK_ROLE_PAGE_TAB, l10n.password());
  setAccessible(codeTab_, ATK_ROLE_PAGE_TAB, l10n.emailCode());
  email_.relabel(l10n);
  noticeLabel_.set_text(l10n.registrationCodeSent());
  passwordRow_.setTexts(l10n.password(), l10n.showPassword(), l10n.hidePassword());
  passwordLabelled_.setName(l10n.password());
  codeField_.set_placeholder_text(l10n.emailCodeHint());
  setAccessibleName(codeField_, l10n.emailCode());
  codeLabelled_.setName(l10n.emailCode());
  forgotPassword_->setText(l10n.forgotPassword());
  resend_->setText(l10n.resendCode());
  register_->setText(l10n.dontHaveAccount());
  guest_->setText(l10n.startWithoutAccount());
  update();
}

// Also drops the progress of the code sign-in: after a code was sent, going to the password tab
// and back shows "send code" again, not the code field. The typed texts stay.
void LoginView::setMode(bool code) {
  codeMode_ = code;
  codeSent_ = false;
  notice_ = false;
  update();
}

// Safe to repeat, and called after each change of the mode, the texts or the auth holder's state.
// It changes no form state, only widgets.
void LoginView::update() {
  const AppLocalizations& l10n = catalog_.l10n();
  const bool loading = auth_.isLoading();
  for (auto [tab, selected] : {std::pair{&passwordTab_, !codeMode_}, {&codeTab_, codeMode_}}) {
    auto style = tab->get_style_context();
    if (selected) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
  noticeLabel_.set_visible(notice_ && codeMode_);
  passwordSection_.set_visible(!codeMode_);
  if (!codeMode_) passwordSection_.show_all_children();
  // The code field appears only once a code was sent; until then the code tab shows just the email
  // address.
  codeSection_.set_visible(codeMode_ && codeSent_);
  if (codeMode_ && codeSent_) {
    codeLabelled_.show_all();
    resend_->show();
  }
  resend_->set_sensitive(!loading);
  guest_->set_sensitive(!loading);
  // Password mode gives "sign in"; code mode gives "send code" first and "verify code" once one
  // was sent.
  const std::string& label =
      !codeMode_ ? l10n.signIn() : (codeSent_ ? l10n.verifyCode() : l10n.sendCode());
  showAuthFormState(*errorLine_, *primary_, label, auth_, l10n);
}

// Runs all the checks before it combines them, so the user sees every problem at once. A field
// that passes gets an empty message, which clears the one from an earlier try.
bool LoginView::validate() {
  const AppLocalizations& l10n = catalog_.l10n();
  const bool emailPasses = email_.check(l10n);
  std::string passwordError;
  if (!codeMode_ && passwordRow_.field().get_text().empty())
    passwordError = l10n.passwordRequired();
  showAuthFieldMessage(passwordRow_.field(), passwordMessage_, passwordError);
  std::string codeError;
  // A code of spaces only counts as missing, because it is trimmed before it is sent. The password
  // is not trimmed, so spaces count there.
  if (codeMode_ && codeSent_ && authTrimmed(codeField_.get_text()).empty()) {
    codeError = l10n.codeRequired();
  }
  showAuthFieldMessage(codeField_, codeMessage_, codeError);
  return emailPasses && passwordError.empty() && codeError.empty();
}

// Without a localState_ callback, only the auth holder is filled in and the rest keeps its
// defaults.
LocalStateHolders LoginView::holders() const {
  LocalStateHolders holders;
  if (localState_) holders = localState_();
  holders.auth = &auth_;
  return holders;
}

Task<void> LoginView::onPrimary() {
  // Enter can arrive while a request is running; the second one is dropped here.
  if (auth_.isLoading()) co_return;
  if (!validate()) co_return;
  auto watch = alive_.watch();
  AuthProvider& auth = auth_;
  // Mode, email and owner are read before the first wait, so the request that follows matches what
  // the user was asked to confirm.
  const bool codeMode = codeMode_;
  const bool codeSent = codeSent_;
  const std::string email = email_.email();
  const LocalDataOwner owner = auth.localDataOwner();
  const bool pending = auth.hasPendingRegisteredEmail(email);
  // How the preparation will treat local data is settled before signing in, from the entered
  // email, the owner of the data on this device and whether that email is a pending registration.
  const AuthenticatedSessionSeedMode seedMode =
      LocalAppStateService::seedModeForSignIn(email, owner, pending);
  // Requesting a code never asks: nothing can be replaced by it.
  if (!codeMode || codeSent) {
    const bool confirmed = co_await confirmLocalDataReplacement(seedMode);
    // A refusal leaves the form as it was, with no request sent.
    if (!watch.alive() || !confirmed) co_return;
  }
  if (!watch.alive()) co_return;
  bool signedIn = false;
  if (!codeMode) {
    // The password goes exactly as typed.
    signedIn = co_await auth.signInWithEmailPassword(email, passwordRow_.field().get_text());
  } else if (!codeSent) {
    const bool sent = co_await auth.sendEmailCode(email);
    // Only a sent code opens the code step. After a failure codeSent_ stays false, so the next
    // press requests a code again.
    if (watch.alive() && sent) {
      codeSent_ = true;
      notice_ = false;
      update();
    }
    co_return;
  } else {
    signedIn = co_await auth.verifyEmailCode(email, authTrimmed(codeField_.get_text()));
  }
  if (!watch.alive()) co_return;
  // Copied: the route replaces this view while it runs.
  std::function<void(AuthenticatedSessionSeedMode)> next;
  // Not signed in but holding a challenge token means the second factor is still to come, so that
  // route gets the same seed mode. With neither, next stays empty and the form remains for another
  // try.
  if (signedIn) {
    next = routes_.openPreparation;
  } else if (auth.twoFactorChallengeToken()) {
    next = routes_.openTwoFactorChallenge;
  }
  if (next) next(seedMode);
}

// Sends to the address now in the field, which may have been edited since the first code.
Task<void> LoginView::resendCode() {
  auto watch = alive_.watch();
  const bool sent = co_await auth_.sendEmailCode(email_.email());
  if (watch.alive() && sent) {
    // The notice spoke of the code sent at registration; a newer one has now been sent.
    notice_ = false;
    update();
  }
}

Task<bool> LoginView::confirmLocalDataReplacement(AuthenticatedSessionSeedMode mode) {
  // Asks only if both hold: the sign-in would replace local data, and there is something
  // meaningful to lose. Otherwise it agrees without a dialog.
  if (mode != AuthenticatedSessionSeedMode::replaceWithRemoteData ||
      !LocalAppStateService::hasMeaningfulLocalData(holders())) {
    co_return true;
  }
  const AppLocalizations& l10n = catalog_.l10n();
  // Nothing is deleted here: the replacement runs during the preparation.
  co_return co_await confirm(*this, l10n.localDataReplaceTitle(), l10n.localDataReplaceMessage(),
                             std::nullopt, l10n.close(), l10n.localDataReplaceAction(), true);
}

Task<void> LoginView::confirmGuestStart() {
  auto watch = alive_.watch();
  AuthProvider& auth = auth_;
  const LocalDataOwner owner = auth.localDataOwner();
  // Kept in the coroutine's frame, so the holders found now are the ones used after the dialog and
  // the wipe.
  LocalStateHolders state = holders();
  // Decides which question is asked. Data of an account with meaningful content gets the warning
  // about removal; a guest's own data, or an account's data with nothing meaningful in it, gets
  // the plain question.
  const bool removesData =
      owner.belongsToAccount() && LocalAppStateService::hasMeaningfulLocalData(state);
  const AppLocalizations& l10n = catalog_.l10n();
  bool confirmed = false;
  if (removesData) {
    std::optional<std::string> hint;
    // The hint about keeping the data appears only when the owner's email is known.
    if (owner.email()) hint = l10n.startWithoutAccountKeepDataHint();
    confirmed = co_await confirm(*this, l10n.startWithoutAccountTitle(),
                                 l10n.startWithoutAccountRemovesDataMessage(), hint, l10n.close(),
                                 l10n.startWithoutAccountRemoveAction(), true);
  } else {
    confirmed =
        co_await confirm(*this, l10n.startWithoutAccountTitle(), l10n.startWithoutAccountMessage(),
                         std::nullopt, l10n.close(), l10n.startWithoutAccountAction(), false);
  }
  if (!watch.alive() || !confirmed) co_return;
  // Data of an account never passes into a guest session, even when nothing meaningful is left.
  if (auth.localDataBelongsToAccount()) {
    try {
      co_await LocalAppStateService::clearForSignedOutProviders(state);
    } catch (...) {
      reportException(AppBootstrap::kRemoveLocalDataContext);
      // If the wipe fails, no guest session is started, so the account's remaining data does not
      // end up in one.
      co_return;
    }
    if (!watch.alive()) co_return;
  }
  // Done for each guest start that gets this far, whoever owned the local data.
  if (state.account) co_await state.account->clearLocalData();
  // The root shows the main view once the guest session exists; a module whose store a signed-in
  // start or a wipe left waiting for a server gets its defaults now.
  for (ModuleDataHolder* module : state.modules) module->guestSessionStarted();
  // Comes last because the new session may replace this view; it goes through the local reference,
  // and nothing here touches the view afterwards.
  co_await auth.continueWithoutAccount();
}

}  // namespace quorvel::ui
