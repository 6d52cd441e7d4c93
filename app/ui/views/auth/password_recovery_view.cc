/*
 * Lays out two boxes, a form and a confirmation, of which update() shows one according to `sent_`.
 * Submitting runs one coroutine: it checks the address, awaits the provider's answer and, if that
 * is positive, sets `sent_` and switches the boxes. Busy state and errors are not kept here but
 * read from the provider, whose listener leads to update(); a change of texts ends in the same
 * update().
 */
#include "app/ui/views/auth/password_recovery_view.h"

#include "app/common/async/spawn.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

constexpr const char* kRecoveryContext = "sending a password recovery e-mail";

double envelopeSize(bool compact) { return compact ? 48 : 64; }

}  // namespace

PasswordRecoveryView::PasswordRecoveryView(AuthProvider& auth, const CatalogHolder& catalog,
                                           std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      auth_(auth),
      catalog_(catalog),
      close_(std::move(close)),
      email_([this] { spawn(submit(), kRecoveryContext); }) {
  set_name("password-recovery-view");
  const AppLocalizations& l10n = catalog.l10n();
  // One closure serves both back buttons, since the form and the confirmation each carry their
  // own.
  auto leave = [this] {
    // Copied: closing takes this view away.
    if (auto close = close_) close();
  };

  subtitle_.get_style_context()->add_class("auth-muted");
  wrapLeft(subtitle_);
  form_.pack_start(subtitle_, false, false);
  email_.packInto(form_);
  errorLine_ = std::make_unique<AuthErrorLine>();
  form_.pack_start(*errorLine_, false, false);
  primary_ = std::make_unique<AuthSubmitButton>(l10n.sendRecoveryEmail(),
                                                [this] { spawn(submit(), kRecoveryContext); });
  form_.pack_start(*primary_, false, false);
  back_ = std::make_unique<AppButton>(l10n.backToLogin(), leave, AppButtonVariant::text);
  styleAuthLink(*back_);
  form_.pack_start(*back_, false, false);

  // The confirmation: an envelope with a tick, the title, the line, the way back.
  envelope_ = std::make_unique<AppIcon>("mark_email_read", envelopeSize(false));
  envelope_->get_style_context()->add_class("auth-envelope");
  confirmation_.pack_start(*envelope_, false, false);
  checkTitle_.get_style_context()->add_class("auth-check-title");
  wrapCentred(checkTitle_);
  confirmation_.pack_start(checkTitle_, false, false);
  sentLabel_.get_style_context()->add_class("auth-muted");
  wrapCentred(sentLabel_);
  confirmation_.pack_start(sentLabel_, false, false);
  confirmationBack_ =
      std::make_unique<AppButton>(l10n.backToLogin(), leave, AppButtonVariant::text);
  styleAuthLink(*confirmationBack_);
  confirmation_.pack_start(*confirmationBack_, false, false);

  pack_start(form_, false, false);
  pack_start(confirmation_, false, false);
  form_.show_all();
  confirmation_.show_all();
  // From here a show_all() on a parent skips the confirmation, so it can't appear next to the
  // form. The flag has to follow the box's own show_all(), which would otherwise do nothing.
  confirmation_.set_no_show_all(true);
  confirmation_.hide();

  // Connected only after the widgets exist, because update() dereferences `errorLine_` and
  // `primary_`.
  authListener_ = auth_.addListener([this] { update(); });
  relabel(*this, catalog, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
}

// The listener captures `this`, and a sigc connection doesn't end by itself when its handle is
// destroyed.
PasswordRecoveryView::~PasswordRecoveryView() { authListener_.disconnect(); }

void PasswordRecoveryView::setCompact(bool compact) {
  form_.set_spacing(compact ? 10 : 14);
  confirmation_.set_spacing(compact ? 10 : 14);
  envelope_->setIconSize(envelopeSize(compact));
}

void PasswordRecoveryView::relabelAll(const AppLocalizations& l10n) {
  subtitle_.set_text(l10n.passwordRecoverySubtitle());
  email_.relabel(l10n);
  back_->setText(l10n.backToLogin());
  checkTitle_.set_text(l10n.checkYourEmail());
  sentLabel_.set_text(l10n.recoveryEmailSent());
  confirmationBack_->setText(l10n.backToLogin());
  // The submit button gets its text in update(), which is why it is missing above.
  update();
}

void PasswordRecoveryView::update() {
  const AppLocalizations& l10n = catalog_.l10n();
  form_.set_visible(!sent_);
  confirmation_.set_visible(sent_);
  showAuthFormState(*errorLine_, *primary_, l10n.sendRecoveryEmail(), auth_, l10n);
}

// Nothing sets `sent_` back to false, so after one accepted request this view sends no more.
Task<void> PasswordRecoveryView::submit() {
  if (sent_ || auth_.isLoading()) co_return;
  if (!email_.check(catalog_.l10n())) co_return;
  const std::string email = email_.email();
  // Taken before the wait, as the view may be destroyed during it. Afterwards alive() is asked
  // before any member is touched.
  auto watch = alive_.watch();
  const bool accepted = co_await auth_.sendPasswordRecovery(email);
  if (!watch.alive() || !accepted) co_return;
  sent_ = true;
  update();
  // The focus was in the form that just went.
  confirmationBack_->grab_focus();
}

}  // namespace quorvel::ui
