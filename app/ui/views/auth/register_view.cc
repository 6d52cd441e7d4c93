/*
 * Collects name, e-mail and two passwords, and creates the account through the provider. Every
 * trigger, the button or a field, spawns submit(), which validates all fields, awaits the call and
 * passes the address on to the code entry route. The view stores neither progress nor error:
 * update() reads both from the provider, and runs on its notifications and after each relabelling.
 */
#include "app/ui/views/auth/register_view.h"

#include "app/common/async/spawn.h"
#include "app/common/text/utf16.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

// Counted in UTF-16 units, not in bytes or visible characters: "é" as one code point counts 1, an
// emoji outside the basic plane counts 2, so four of those reach the minimum.
constexpr size_t kMinPasswordLength = 8;
constexpr const char* kRegisterContext = "creating an account";

}  // namespace

RegisterView::RegisterView(AuthProvider& auth, const CatalogHolder& catalog,
                           RegisterViewRoutes routes)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      auth_(auth),
      catalog_(catalog),
      routes_(std::move(routes)),
      email_([this] { spawn(submit(), kRegisterContext); }) {
  set_name("register-view");
  const AppLocalizations& l10n = catalog.l10n();
  auto submitOnEnter = [this](Gtk::Entry& entry) {
    entry.signal_activate().connect([this] { spawn(submit(), kRegisterContext); });
  };
  styleAuthField(nameField_);
  nameField_.set_input_purpose(Gtk::INPUT_PURPOSE_NAME);
  nameField_.set_input_hints(nameField_.get_input_hints() | Gtk::INPUT_HINT_UPPERCASE_WORDS);
  // The e-mail field is absent because it got its submit callback in the initializer list and
  // places its own parts in packInto().
  for (auto [entry, message] : {std::pair{&nameField_, &nameMessage_},
                                {&passwordRow_.field(), &passwordMessage_},
                                {&confirmationRow_.field(), &confirmationMessage_}}) {
    submitOnEnter(*entry);
    styleAuthFieldMessage(*message);
  }
  pack_start(nameLabelled_, false, false);
  pack_start(nameMessage_, false, false);
  email_.packInto(*this);
  pack_start(passwordLabelled_, false, false);
  pack_start(passwordMessage_, false, false);
  pack_start(confirmationLabelled_, false, false);
  pack_start(confirmationMessage_, false, false);

  errorLine_ = std::make_unique<AuthErrorLine>();
  pack_start(*errorLine_, false, false);
  primary_ = std::make_unique<AuthSubmitButton>(l10n.signUp(),
                                                [this] { spawn(submit(), kRegisterContext); });
  pack_start(*primary_, false, false);
  signIn_ = std::make_unique<AppButton>(
      l10n.alreadyHaveAccount(),
      [this] {
        // Copied: the sign-in view replaces this one.
        if (auto open = routes_.openSignIn) open();
      },
      AppButtonVariant::text);
  styleAuthLink(*signIn_);
  pack_start(*signIn_, false, false);
  show_all_children();

  // Comes after the controls are built, since update() dereferences `errorLine_` and `primary_`.
  authListener_ = auth_.addListener([this] { update(); });
  relabel(*this, catalog, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
}

// Without this the provider could still call update() on a destroyed view, as the listener holds a
// bare `this`.
RegisterView::~RegisterView() { authListener_.disconnect(); }

void RegisterView::setCompact(bool compact) { set_spacing(compact ? 10 : 14); }

void RegisterView::relabelAll(const AppLocalizations& l10n) {
  nameLabelled_.setEntryName(l10n.fullName());
  email_.relabel(l10n);
  passwordRow_.setTexts(l10n.password(), l10n.showPassword(), l10n.hidePassword());
  confirmationRow_.setTexts(l10n.confirmPassword(), l10n.showPasswordConfirmation(),
                            l10n.hidePasswordConfirmation());
  passwordLabelled_.setName(l10n.password());
  confirmationLabelled_.setName(l10n.confirmPassword());
  signIn_->setText(l10n.alreadyHaveAccount());
  update();
}

void RegisterView::update() {
  const AppLocalizations& l10n = catalog_.l10n();
  showAuthFormState(*errorLine_, *primary_, l10n.signUp(), auth_, l10n);
}

// Works out each field's error without stopping at the first, so one press marks all failing
// fields. An empty string means the field passes. With no name, "abc" and "abd", the name is
// reported as required, the password as too short and the confirmation as not matching.
bool RegisterView::validate() {
  const AppLocalizations& l10n = catalog_.l10n();
  const std::string nameError =
      authTrimmed(nameField_.get_text()).empty() ? l10n.nameRequired() : "";
  // Neither password is trimmed: a space is part of it.
  const std::string password = passwordRow_.field().get_text();
  const std::string confirmation = confirmationRow_.field().get_text();
  std::string passwordError;
  // Emptiness is tested first, or an empty password would be reported as too short.
  if (password.empty()) {
    passwordError = l10n.passwordRequired();
  } else if (utf16Length(password) < kMinPasswordLength) {
    passwordError = l10n.passwordTooShort();
  }
  std::string confirmationError;
  // Two empty passwords are equal, so comparing alone would let the confirmation pass; it is
  // reported as required instead.
  if (confirmation.empty()) {
    confirmationError = l10n.passwordRequired();
  } else if (confirmation != password) {
    confirmationError = l10n.passwordsDoNotMatch();
  }
  showAuthFieldMessage(nameField_, nameMessage_, nameError);
  // Kept in a local rather than called in the return expression, where a name error would
  // short-circuit it and leave the e-mail field unchecked.
  const bool emailPasses = email_.check(l10n);
  showAuthFieldMessage(passwordRow_.field(), passwordMessage_, passwordError);
  showAuthFieldMessage(confirmationRow_.field(), confirmationMessage_, confirmationError);
  return nameError.empty() && emailPasses && passwordError.empty() && confirmationError.empty();
}

Task<void> RegisterView::submit() {
  // The busy button takes no press; Enter in a field is refused the same way.
  if (auth_.isLoading()) co_return;
  if (!validate()) co_return;
  auto watch = alive_.watch();
  // Read before the wait, so the code entry opens for the address that was registered even if the
  // field's text changes meanwhile.
  const std::string email = email_.email();
  const bool registered = co_await auth_.registerAccount(authTrimmed(nameField_.get_text()), email,
                                                         passwordRow_.field().get_text());
  // Gone meanwhile: the pending registration stays stored, nothing navigates.
  if (!watch.alive() || !registered) co_return;
  // The copied route and the local `email` both stay valid while the call replaces this view.
  if (auto open = routes_.openCodeEntry) open(email);
}

}  // namespace quorvel::ui
