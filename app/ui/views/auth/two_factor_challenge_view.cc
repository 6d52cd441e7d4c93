/*
 * Asks for the second factor of a sign-in that the provider has pending, either as an
 * authenticator code or as a recovery code. `recovery_` selects which: toggling it rebuilds the
 * code field, and submit() hands the text over as the matching kind. The provider owns the
 * challenge token, the status and the error; its listener runs update(), which derives texts,
 * visible buttons and busy state from them. Leaving goes through back(), which cancels a challenge
 * that is still open before closing the page.
 */
#include "app/ui/views/auth/two_factor_challenge_view.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/auth/two_factor_code_field.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {

namespace {

constexpr int kMaxFormWidth = 420;
constexpr const char* kVerifyContext = "verifying a second factor";

// Holds the form no wider than `kMaxFormWidth`, centred in what it is given.
class FormWidthCap : public Gtk::Box {
 public:
  explicit FormWidthCap(Gtk::Widget& form) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    // Centre alignment makes GTK allot no more than the natural width, which is what turns the
    // value reported below into a cap; expanding claims the surrounding space to centre in.
    set_halign(Gtk::ALIGN_CENTER);
    set_hexpand(true);
    pack_start(form, false, false);
  }

 protected:
  // Given 800 pixels the form gets 420, given 360 it gets 360. A minimum above 420 wins, because a
  // natural width must not be below the minimum.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, kMaxFormWidth);
  }
};

}  // namespace

TwoFactorChallengeView::TwoFactorChallengeView(AuthProvider& auth, const CatalogHolder& catalog,
                                               AuthenticatedSessionSeedMode seedMode,
                                               TwoFactorChallengeRoutes routes,
                                               WindowChrome& chrome)
    : auth_(auth),
      catalog_(catalog),
      seedMode_(seedMode),
      routes_(std::move(routes)),
      headerBar_(chrome.usesHeaderBar()),
      verify_(catalog.l10n().twoFactorVerify(), [this] { spawn(submit(), kVerifyContext); }),
      backToLogin_(catalog.l10n().backToLogin(), [this] { back(); }),
      formWidth_(std::make_unique<FormWidthCap>(form_)),
      frame_(catalog.l10n().twoFactorChallengeTitle(), *formWidth_) {
  set_name("two-factor-challenge-view");
  // A page pushed above the sign-in view paints its own background (an overlay draws none by
  // itself).
  get_style_context()->add_class("app-root");
  wrapLeft(message_);
  form_.pack_start(message_, false, false);
  form_.pack_start(fieldSlot_, false, false);
  form_.pack_start(errorLine_, false, false);
  form_.pack_start(verify_, false, false);
  modeButton_ = std::make_unique<AppButton>(
      catalog.l10n().twoFactorUseRecoveryCode(), [this] { toggleRecovery(); },
      AppButtonVariant::text);
  styleAuthLink(*modeButton_);
  form_.pack_start(*modeButton_, false, false);
  form_.pack_start(backToLogin_, false, false);
  form_.show_all();
  // update() alone decides which of these are visible, so a later show_all() must pass them by.
  // Set after the form's own show_all(), which would skip them too.
  for (Gtk::Widget* shownByState :
       {static_cast<Gtk::Widget*>(&verify_), static_cast<Gtk::Widget*>(modeButton_.get()),
        static_cast<Gtk::Widget*>(&backToLogin_)}) {
    shownByState->set_no_show_all(true);
  }
  formWidth_->show();
  // Has to precede the first update of the page's focus and content: the field is built here and
  // not in the initializer list, as toggling builds it again.
  makeCodeField();
  frame_.signalShapeChanged().connect(
      [this](bool landscape) { form_.set_spacing(landscape ? 10 : 14); });
  // A control reached by Tab scrolls into view in a small window.
  form_.set_focus_vadjustment(frame_.scroller().get_vadjustment());
  add(frame_);
  frame_.show();

  // The page reaches under a transparent bar; with a header bar it is the window's title row.
  WindowAppBarOptions bar;
  bar.onBack = [this] { back(); };
  appBar_ = buildWindowAppBar(std::move(bar), catalog, chrome);
  appBar_->set_valign(Gtk::ALIGN_START);
  // It lies over the branding panel in both shapes: the way back in white, as the title there.
  appBar_->get_style_context()->add_class("auth-app-bar");
  add_overlay(*appBar_);
  appBar_->show();

  authListener_ = auth_.addListener([this] { update(); });
  relabel(*this, catalog, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
}

TwoFactorChallengeView::~TwoFactorChallengeView() { authListener_.disconnect(); }

// The background goes first, since the base class draws the children and painting afterwards would
// cover them.
bool TwoFactorChallengeView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Overlay::on_draw(cr);
}

// True when an error is reported and the challenge token is gone, so no further code can be tried.
// An error with the token still present, such as after a rejected code, leaves the form usable.
bool TwoFactorChallengeView::dropped() const {
  return auth_.status() == AuthStatus::error && auth_.errorKey() &&
         !auth_.twoFactorChallengeToken();
}

// Replaces the field with one for the current `recovery_`, dropping what was typed. The old one
// leaves the slot before the assignment destroys it.
void TwoFactorChallengeView::makeCodeField() {
  if (codeField_) fieldSlot_.remove(*codeField_);
  codeField_ = std::make_unique<TwoFactorCodeField>(catalog_, recovery_, true,
                                                    [this] { spawn(submit(), kVerifyContext); });
  fieldSlot_.pack_start(*codeField_, false, false);
  // The page opens in the code: digits typed at once go there.
  setInitialFocus(codeField_->entry());
  codeField_->show();
  // Initial focus covers the opening of the page. After a toggle the page is already on screen, so
  // the new field has to take the focus itself; during construction nothing is mapped and this is
  // skipped.
  if (codeField_->get_mapped()) codeField_->entry().grab_focus();
}

void TwoFactorChallengeView::relabelAll(const AppLocalizations& l10n) {
  frame_.panel().setTitle(l10n.twoFactorChallengeTitle());
  verify_.setLabelText(l10n.twoFactorVerify());
  backToLogin_.setLabelText(l10n.backToLogin());
  update();
}

void TwoFactorChallengeView::update() {
  const AppLocalizations& l10n = catalog_.l10n();
  const bool loading = auth_.isLoading();
  const bool isDropped = dropped();
  message_.set_text(recovery_ ? l10n.twoFactorRecoveryChallengeMessage()
                              : l10n.twoFactorChallengeMessage());
  modeButton_->setText(recovery_ ? l10n.twoFactorUseAuthenticatorCode()
                                 : l10n.twoFactorUseRecoveryCode());
  showAuthError(errorLine_, auth_, l10n);
  // A dropped challenge swaps both actions for the single way back to the login.
  verify_.set_visible(!isDropped);
  modeButton_->set_visible(!isDropped);
  backToLogin_.set_visible(isDropped);
  verify_.setLoading(loading);
  modeButton_->set_sensitive(!loading);
  // The plain bar hides its way back while a call runs; the header bar's stays and is refused.
  if (Gtk::Button* backButton = appBar_ ? appBar_->backButton() : nullptr;
      backButton && !headerBar_) {
    backButton->set_visible(!loading);
  }
}

void TwoFactorChallengeView::toggleRecovery() {
  if (auth_.isLoading()) return;
  // Flipped before the rebuild, because makeCodeField() and update() both read it.
  recovery_ = !recovery_;
  makeCodeField();
  update();
  auth_.clearError();
}

// Returns false only when refused during a running call; otherwise true, even without a close
// route.
bool TwoFactorChallengeView::back() {
  if (auth_.isLoading()) return false;
  // Copied: closing takes this view away.
  auto close = routes_.close;
  // Only a challenge that is still pending is cancelled; with the token gone or the user signed in
  // there is nothing to call off.
  if (auth_.twoFactorChallengeToken() && !auth_.isAuthenticated()) auth_.cancelTwoFactor();
  if (close) close();
  return true;
}

Task<void> TwoFactorChallengeView::submit() {
  if (auth_.isLoading()) co_return;
  if (!codeField_->validate()) co_return;
  auto watch = alive_.watch();
  const std::string code = authTrimmed(codeField_->text());
  // Exactly one of the two is filled: "123456" with `recovery_` false becomes the authenticator
  // code, and the recovery code stays empty.
  std::optional<std::string> authenticatorCode;
  std::optional<std::string> recoveryCode;
  (recovery_ ? recoveryCode : authenticatorCode) = code;
  const bool signedIn = co_await auth_.completeTwoFactor(authenticatorCode, recoveryCode);
  // The view may have been closed during the wait, so alive() comes before any member access.
  // After a failure the page simply stays, and update() shows the provider's error.
  if (!watch.alive() || !signedIn) co_return;
  if (auto open = routes_.openPreparation) open(seedMode_);
}

}  // namespace quorvel::ui
