/*
 * Asks for a code to turn the second factor off or to replace the recovery codes, and shows
 * recovery codes so that they can be copied. A show function opens its dialog and waits; the form
 * inside ends the wait by closing its DialogHandle with a value. Replacing codes runs both dialogs
 * in turn: the codes that close the first become the content of the second. The forms hold their
 * handle weakly, and code that goes on after a wait first checks that the widget it needs still
 * exists.
 */
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/ui/components/account/account_result.h"
#include "app/ui/components/auth/two_factor_code_field.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/common/widget_watch.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/two_factor_dialogs.h"

namespace quorvel::ui {
namespace {

// The codes: monospace, figures of one width, line height 1.6.
void styleCodes(Gtk::Label& codes) {
  // Inserting an attribute hands it over to the list, and the label takes its own reference to the
  // list, so the single unref at the end is all the cleanup needed. The absolute size counts in
  // Pango units: 16 * PANGO_SCALE is 16 device units.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_family_new("monospace"));
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(16 * PANGO_SCALE));
  pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum 1"));
  pango_attr_list_insert(attributes, pango_attr_line_height_new(1.6));
  gtk_label_set_attributes(codes.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

// The frame shared by both forms. The buttons go in as actions, apart from the content, which is
// why the forms create them without packing them.
AppDialog* accountDialog(const std::string& title, Gtk::Widget& content,
                         std::vector<Gtk::Widget*> actions) {
  AppDialogParams params;
  params.title = title;
  params.content = &content;
  params.actions = std::move(actions);
  params.tabTheme = &accountTabTheme();
  params.scrollable = true;
  return Gtk::manage(new AppDialog(std::move(params)));
}

// Waits for a TwoFactorCodeForm to close. The callers take an empty optional as "nothing was
// done"; a turn-off that succeeded gives a vector that is present but has no elements.
Task<std::optional<std::vector<std::string>>> showCodeDialog(Gtk::Widget* context,
                                                             TwoFactorCodeForm::Purpose purpose,
                                                             AccountProvider* account,
                                                             const CatalogHolder* catalog) {
  using Codes = std::vector<std::string>;
  auto opened = awaitDialog<Codes>([&](DialogCallback<Codes> done) {
    return showTwoFactorDialog<Codes>(
        *context,
        [purpose, account, catalog](DialogHandle<Codes>& handle,
                                    std::function<bool()>& mayEscape) -> Gtk::Widget* {
          auto* form = Gtk::manage(new TwoFactorCodeForm(purpose, *account, *catalog, handle));
          // Asked at the moment Escape is pressed, so the key is refused from the start of a
          // request until its failure is shown.
          mayEscape = [form] { return !form->busy(); };
          return form->framed();
        },
        std::move(done));
  });
  co_return co_await opened;
}

}  // namespace

void showSnackOn(Gtk::Widget& context, const std::string& text) {
  // Without an overlay around `context` the text is dropped silently.
  if (AppOverlay* overlay = AppOverlay::of(context))
    overlay->snackBars().show(SnackBar{.text = text});
}

// The mode button exists for a turn-off alone, since replacing the codes takes no recovery code;
// modeButton_ otherwise stays null. The cancel and submit buttons get their place on screen
// through framed().
TwoFactorCodeForm::TwoFactorCodeForm(Purpose purpose, AccountProvider& account,
                                     const CatalogHolder& catalog,
                                     DialogHandle<std::vector<std::string>>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      purpose_(purpose),
      account_(account),
      catalog_(catalog),
      handle_(handle.weak()) {
  const AppLocalizations& l10n = catalog.l10n();
  const bool disable = purpose == Purpose::disable;
  pack_start(
      *wrappedText(disable ? l10n.twoFactorDisableMessage() : l10n.twoFactorRegenerateMessage(),
                   false),
      false, false);
  // The slot holds the field's place between the message and the mode button, so buildField() can
  // swap the field without disturbing the order.
  pack_start(fieldSlot_, false, false);
  buildField();
  if (disable) {
    modeButton_ = AppButton::moduleText(
        l10n.twoFactorUseRecoveryCode(), [this] { switchMode(); }, &accountTabTheme());
    modeButton_->set_halign(Gtk::ALIGN_START);
    pack_start(*modeButton_, false, false);
  }
  cancel_ = AppButton::moduleText(
      l10n.accountCancel(), [this] { cancel(); }, &accountTabTheme());
  submit_ = Gtk::manage(new BusyButton(
      disable ? l10n.twoFactorDisable() : l10n.twoFactorRegenerate(), [this] { submit(); }));
  if (disable) submit_->get_style_context()->add_class("app-error-colors");
  show_all();
}

AppDialog* TwoFactorCodeForm::framed() {
  const AppLocalizations& l10n = catalog_.l10n();
  return accountDialog(
      purpose_ == Purpose::disable ? l10n.twoFactorDisableTitle() : l10n.twoFactorRegenerateTitle(),
      *this, {cancel_, submit_});
}

// A fresh field for each mode, so no message of the other mode stays under it.
void TwoFactorCodeForm::buildField() {
  // Focus has to be read before the old field leaves the slot, because removal takes the focus
  // away. On the first call there is no field yet and both checks skip.
  const bool hadFocus = field_ && field_->entry().has_focus();
  if (field_) fieldSlot_.remove(*field_);
  // The new field takes its mode from recovery_ here, so switchMode() must flip the flag before it
  // calls buildField().
  field_ = Gtk::manage(new TwoFactorCodeField(catalog_, recovery_, true, [this] { submit(); }));
  fieldSlot_.pack_start(*field_, false, false);
  field_->show();
  if (hadFocus) field_->entry().grab_focus();
}

void TwoFactorCodeForm::switchMode() {
  if (busy_ || purpose_ != Purpose::disable) return;
  recovery_ = !recovery_;
  buildField();
  const AppLocalizations& l10n = catalog_.l10n();
  // The button names the mode it leads to, not the current one: with recovery_ true it offers the
  // authenticator code.
  modeButton_->setText(recovery_ ? l10n.twoFactorUseAuthenticatorCode()
                                 : l10n.twoFactorUseRecoveryCode());
}

// The field itself is not disabled here; a submit from it during a request is stopped by the busy_
// check in submit().
void TwoFactorCodeForm::setBusy(bool busy) {
  busy_ = busy;
  submit_->setBusy(busy);
  cancel_->set_sensitive(!busy);
  if (modeButton_) modeButton_->set_sensitive(!busy);
}

void TwoFactorCodeForm::cancel() {
  if (!busy_) closeIfOpen(handle_);
}

void TwoFactorCodeForm::submit() {
  if (busy_ || !field_->validate()) return;
  // The trimmed text is copied into a string that the coroutine owns, so it does not depend on the
  // field during the request.
  spawn(runSubmit(std::string(trimUnicode(field_->text()))),
        purpose_ == Purpose::disable ? "turning two-factor off" : "replacing recovery codes");
}

Task<void> TwoFactorCodeForm::runSubmit(std::string code) {
  // Taken before the first wait: the form can be destroyed while the request runs, and no member
  // may be touched after a wait until `watch` has been checked.
  auto watch = alive_.watch();
  setBusy(true);
  field_->setErrorText(std::nullopt);
  AccountResult failure;
  if (purpose_ == Purpose::regenerate) {
    TwoFactorResult<std::vector<std::string>> result =
        co_await account_.regenerateRecoveryCodes(std::move(code));
    if (!watch) co_return;
    // An ok reply that carries no codes does not close the dialog, as there would be nothing to
    // show next.
    if (result.result.ok && result.value) {
      // Closing can end the life of the form, so the coroutine returns at once and leaves busy_
      // set.
      if (auto handle = handle_.lock()) handle->close(std::move(*result.value));
      co_return;
    }
    failure = result.result;
  } else {
    // Exactly one of the two is filled: with recovery_ true the code moves into `recovery` and
    // `authenticator` stays empty. The mode cannot change during the request, because switchMode()
    // refuses while busy.
    std::optional<std::string> authenticator, recovery;
    (recovery_ ? recovery : authenticator) = std::move(code);
    AccountResult result = co_await account_.disableTwoFactor(authenticator, recovery);
    if (!watch) co_return;
    if (result.ok) {
      // An empty vector, not an empty optional, is what tells the caller that the turn-off
      // succeeded.
      if (auto handle = handle_.lock()) handle->close(std::vector<std::string>{});
      co_return;
    }
    failure = result;
  }
  // After a failure the dialog stays open with its controls enabled again, so another code can be
  // tried.
  setBusy(false);
  field_->setErrorText(accountMessageFor(catalog_.l10n(), failure));
}

RecoveryCodesForm::RecoveryCodesForm(const CatalogHolder& catalog, std::vector<std::string> codes,
                                     DialogHandle<bool>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      catalog_(catalog),
      codeList_(std::move(codes)),
      handle_(handle.weak()) {
  const AppLocalizations& l10n = catalog.l10n();
  pack_start(*wrappedText(l10n.twoFactorRecoveryCodesMessage(), false), false, false);
  // Reads the member, because the parameter `codes` has already been moved from.
  codes_.set_text(joined(codeList_));
  codes_.set_selectable(true);
  codes_.set_xalign(0);
  codes_.set_margin_start(16);
  codes_.set_margin_end(16);
  codes_.set_margin_top(12);
  codes_.set_margin_bottom(12);
  styleCodes(codes_);
  box_.set_visible_window(false);
  box_.set_app_paintable(true);
  box_.add(codes_);
  // Connected ahead of the default handler and returning false, so the rounded background is
  // painted first and the label is then drawn over it. The colour is looked up on each draw and
  // follows the current theme.
  box_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        roundedRectPath(cr, box_.get_allocated_width(), box_.get_allocated_height(), 8, 8);
        setSourceArgb(cr, UiTheme::instance().theme().colorScheme.surfaceContainerHighest);
        cr->fill();
        return false;
      },
      false);
  pack_start(box_, false, false);

  auto* copyFace = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  copyFace->pack_start(*Gtk::manage(new AppIcon("content_copy", 18)), false, false);
  copyFace->pack_start(*Gtk::manage(new Gtk::Label(l10n.twoFactorCopyCodes())), false, false);
  copy_ = AppButton::moduleText(
      *copyFace, [this] { copyCodes(); }, &accountTabTheme());
  // The face is a box with an icon and a label, so the button is given its accessible name
  // explicitly.
  setAccessible(*copy_, ATK_ROLE_PUSH_BUTTON, l10n.twoFactorCopyCodes());
  saved_ = Gtk::manage(new AppButton(l10n.twoFactorCodesSaved(), [this] { saved(); }));
  show_all();
}

AppDialog* RecoveryCodesForm::framed() {
  return accountDialog(catalog_.l10n().twoFactorRecoveryCodesTitle(), *this, {copy_, saved_});
}

// The line feed goes in front of a code once there is text before it: "k1" and "k2" give "k1\nk2",
// and an empty list gives an empty string.
std::string RecoveryCodesForm::joined(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) {
    if (!text.empty()) text += '\n';
    text += code;
  }
  return text;
}

void RecoveryCodesForm::copyCodes() {
  // Copies the stored list, so a partial selection in the label makes no difference.
  Gtk::Clipboard::get()->set_text(joined(codeList_));
  showSnackOn(*this, catalog_.l10n().twoFactorCodesCopied());
}

void RecoveryCodesForm::saved() {
  if (auto handle = handle_.lock()) handle->close(true);
}

// `codes` lives in the coroutine while the dialog is being built; the builder moves it into the
// form and so must run no more than once. The builder leaves mayEscape unset, which makes
// showTwoFactorDialog() ignore Escape.
Task<void> showRecoveryCodesDialog(Gtk::Widget* context, const CatalogHolder* catalog,
                                   std::vector<std::string> codes) {
  auto opened = awaitDialog<bool>([&](DialogCallback<bool> done) {
    return showTwoFactorDialog<bool>(
        *context,
        [catalog, &codes](DialogHandle<bool>& handle, std::function<bool()>&) -> Gtk::Widget* {
          return Gtk::manage(new RecoveryCodesForm(*catalog, std::move(codes), handle))->framed();
        },
        std::move(done));
  });
  co_await opened;
}

Task<void> showDisableTwoFactorDialog(Gtk::Widget* context, AccountProvider* account,
                                      const CatalogHolder* catalog) {
  // The page may be destroyed while the dialog is open; `watch` guards the use of `context` after
  // the wait.
  WidgetWatch watch(*context);
  auto closed =
      co_await showCodeDialog(context, TwoFactorCodeForm::Purpose::disable, account, catalog);
  if (closed && watch) showSnackOn(*context, catalog->l10n().twoFactorDisabledMessage());
}

Task<void> showRegenerateRecoveryCodesDialog(Gtk::Widget* context, AccountProvider* account,
                                             const CatalogHolder* catalog) {
  WidgetWatch watch(*context);
  auto codes =
      co_await showCodeDialog(context, TwoFactorCodeForm::Purpose::regenerate, account, catalog);
  // Both conditions count: no codes means the dialog was left without a replacement, and the
  // second dialog needs a living `context` to open on.
  if (codes && watch) co_await showRecoveryCodesDialog(context, catalog, std::move(*codes));
}

}  // namespace quorvel::ui
