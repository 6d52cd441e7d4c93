/*
 * Fills the window while the app is locked, switching between PIN entry and the confirmation for
 * signing out. The provider holds the lock state; its listener, the catalog's and a one-second
 * ticker all lead to `update`, which derives the error text and the enabled buttons afresh. PIN
 * checks, store retries and sign-out run as coroutines under a `BusyScope`, and take an alive
 * watch first because the screen may be retired while they wait. The owner calls `retire` before
 * it removes the screen.
 */
#include "app/ui/components/app_lock/app_lock_screen.h"

#include "app/common/async/spawn.h"
#include "app/common/time/clock.h"
#include "app/providers/app_lock_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

constexpr int kContentWidth = 360;
constexpr int kPadding = 24;

int64_t nowMs() { return currentClock().nowMicroseconds() / 1000; }

// Hands back the label it was given, so the call can be nested inside the font and style helpers.
Gtk::Label& centred(Gtk::Label& label) {
  wrapCentred(label);
  label.set_max_width_chars(40);
  label.set_halign(Gtk::ALIGN_CENTER);
  return label;
}

}  // namespace

// 61,001 ms becomes 62 seconds and reads 1:02; the padding zero keeps it from reading 1:2. Zero or
// a time already past reads 0:00.
std::string AppLockScreen::countdownText(int64_t remainingMs) {
  // Whole seconds, rounded up: a fresh lock-out of 30 seconds reads 0:30, not 0:31.
  const int64_t seconds = remainingMs > 0 ? (remainingMs + 999) / 1000 : 0;
  const int64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// Disables the pad and the buttons for as long as a coroutine runs. The scope is a local of the
// coroutine, so it also ends when an exception leaves it.
AppLockScreen::BusyScope::BusyScope(AppLockScreen& screen)
    : screen_(screen), watch_(screen.alive_.watch()) {
  screen_.busy_ = true;
  screen_.update();
}

AppLockScreen::BusyScope::~BusyScope() {
  // On success and on failure alike, unless the screen went meanwhile.
  if (!watch_.alive()) return;
  // Busy is cleared first, as `update` reads it to enable the pad and `takeFocus` then asks
  // whether the pad is enabled. This update also brings up a message the coroutine set just before
  // it ended.
  screen_.busy_ = false;
  screen_.update();
  screen_.takeFocus();
}

AppLockScreen::AppLockScreen(AppLockProvider& lock, const CatalogHolder& catalog,
                             AppLockExits exits)
    : lock_(lock),
      catalog_(catalog),
      exits_(std::move(exits)),
      pad_([this](std::string pin) { onPinEntered(std::move(pin)); }, AppLockProvider::kPinLength,
           catalog.l10n().appLockBackspace()) {
  set_name("app-lock-screen");
  get_style_context()->add_class("app-lock-screen");
  set_visible_window(true);
  set_app_paintable(true);
  // Connected ahead of the default handler, so the opaque surface is painted beneath the children;
  // returning false lets them be drawn afterwards. The colour is read at each draw and so follows
  // the theme.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
        cr->set_source_rgba(color::redOf(scheme.surface) / 255.0,
                            color::greenOf(scheme.surface) / 255.0,
                            color::blueOf(scheme.surface) / 255.0, 1.0);
        cr->paint();
        return false;
      },
      false);
  // Has to precede the listeners and `relabel`, which use the buttons created here.
  build();
  lockListener_ = lock_.addListener([this] { update(); });
  catalogListener_ = catalog_.signalCatalogChanged().connect([this] { relabel(); });
  relabel();
  update();
  // A lock-out stored before a restart shows its countdown at once.
  startTicker();
}

AppLockScreen::~AppLockScreen() {
  lockListener_.disconnect();
  catalogListener_.disconnect();
}

void AppLockScreen::build() {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  growWithContent(scroller_);
  add(scroller_);

  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_size_request(kContentWidth, -1);
  column_.set_margin_top(kPadding);
  column_.set_margin_bottom(kPadding);
  column_.set_margin_start(kPadding);
  column_.set_margin_end(kPadding);
  scroller_.add(column_);

  auto* icon = Gtk::manage(new AppIcon("lock", 40, scheme.primary));
  entry_.set_spacing(8);
  entry_.pack_start(*icon, Gtk::PACK_SHRINK);
  setLabelFont(centred(title_), 24, 400);
  entry_.pack_start(title_, Gtk::PACK_SHRINK);
  styleLabel(centred(subtitle_), 14, scheme.onSurfaceVariant);
  subtitle_.set_margin_bottom(16);
  entry_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  entry_.pack_start(pad_, Gtk::PACK_SHRINK);
  retry_ = Gtk::manage(new AppButton(
      "", [this] { spawn(retryStore(), "reading the PIN again"); }, AppButtonVariant::outlined));
  retry_->set_halign(Gtk::ALIGN_CENTER);
  entry_.pack_start(*retry_, Gtk::PACK_SHRINK);
  forgot_ = Gtk::manage(new AppButton(
      "", [this] { showConfirmation(true); }, AppButtonVariant::text));
  forgot_->set_halign(Gtk::ALIGN_CENTER);
  entry_.pack_start(*forgot_, Gtk::PACK_SHRINK);
  column_.pack_start(entry_, Gtk::PACK_SHRINK);

  confirm_.set_spacing(16);
  setLabelFont(centred(confirmTitle_), 22, 400);
  confirm_.pack_start(confirmTitle_, Gtk::PACK_SHRINK);
  confirm_.pack_start(centred(confirmMessage_), Gtk::PACK_SHRINK);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_halign(Gtk::ALIGN_END);
  cancel_ = Gtk::manage(new AppButton(
      "", [this] { showConfirmation(false); }, AppButtonVariant::text));
  signOut_ = Gtk::manage(new AppButton("", [this] { spawn(signOut(), "signing out"); }));
  signOut_->get_style_context()->add_class("app-error-colors");
  row->pack_start(*cancel_, Gtk::PACK_SHRINK);
  row->pack_start(*signOut_, Gtk::PACK_SHRINK);
  confirm_.pack_start(*row, Gtk::PACK_SHRINK);
  column_.pack_start(confirm_, Gtk::PACK_SHRINK);

  // Reveals everything inside, so the hides below must come after it.
  scroller_.show_all();
  // Shown when they apply (update, showConfirmation).
  retry_->hide();
  confirm_.hide();
}

void AppLockScreen::relabel() {
  const AppLocalizations& l10n = catalog_.l10n();
  title_.set_text(l10n.appLockLocked());
  subtitle_.set_text(l10n.appLockEnterPin());
  pad_.setBackspaceTooltip(l10n.appLockBackspace());
  retry_->setText(l10n.appLockRetry());
  forgot_->setText(l10n.appLockForgotPin());
  confirmTitle_.set_text(l10n.appLockForgotPin());
  cancel_->setText(l10n.appLockCancel());
  signOut_->setText(l10n.appLockSignOut());
  // The error text and the confirmation message are localised too, but depend on state, so they
  // are set there.
  update();
}

void AppLockScreen::update() {
  const AppLocalizations& l10n = catalog_.l10n();
  const auto lockedOutUntil = lock_.lockedOutUntil();
  // An unreadable store outranks a lock-out, and a lock-out outranks the message of the last
  // check. With 29,400 ms left the pad shows 0:30 even if a wrong-PIN message is still kept.
  std::optional<std::string> message = pinMessage_;
  if (lock_.storeUnavailable()) {
    message = l10n.appLockPinUnreadable();
  } else if (lockedOutUntil) {
    message = l10n.appLockTryAgainIn(countdownText(*lockedOutUntil - nowMs()));
  }
  pad_.setErrorText(message);
  pad_.setEnabled(!busy_ && !lockedOutUntil && !lock_.storeUnavailable());
  // Offered in two cases: the store cannot be read, which disables the pad, or an attempt was not
  // saved, which by itself leaves the pad usable.
  retry_->set_visible(lock_.storeUnavailable() || lock_.attemptsNotSaved());
  retry_->set_sensitive(!busy_);
  forgot_->set_sensitive(!busy_);
  cancel_->set_sensitive(!busy_);
  signOut_->set_sensitive(!busy_);
  const int pending = lock_.pendingUploads();
  confirmMessage_.set_text(pending > 0 ? l10n.appLockForgotPinPendingMessage(pending)
                                       : l10n.appLockForgotPinMessage());
}

void AppLockScreen::takeFocus() {
  if (confirming_) {
    cancel_->grab_focus();
  } else if (pad_.enabled()) {
    // During a lock-out the pad is disabled; the focus then goes to the retry button if it is
    // shown, and otherwise to the pad after all.
    pad_.takeFocus();
  } else if (retry_->get_visible()) {
    retry_->grab_focus();
  } else {
    pad_.takeFocus();
  }
}

// After this a coroutine still waiting finds its watch dead and leaves the members alone, and
// neither the ticker nor a listener calls in, though the object itself may live a little longer.
void AppLockScreen::retire() {
  alive_.invalidate();
  ticker_.cancel();
  lockListener_.disconnect();
  catalogListener_.disconnect();
}

void AppLockScreen::showConfirmation(bool confirming) {
  confirming_ = confirming;
  entry_.set_visible(!confirming);
  confirm_.set_visible(confirming);
  // The focus moves last, once the right half is visible and its buttons have their state.
  update();
  takeFocus();
}

void AppLockScreen::onPinEntered(std::string pin) {
  // A PIN that arrives while another operation runs is dropped, not queued.
  if (busy_) return;
  spawn(checkPin(std::move(pin)), "checking the PIN");
}

Task<void> AppLockScreen::checkPin(std::string pin) {
  auto watch = alive_.watch();
  AppLockProvider& lock = lock_;
  BusyScope busy(*this);
  auto unlock = lock.unlockWithPin(std::move(pin));
  PinCheckResult result = co_await unlock;
  // A correct PIN opens the lock, upon which the gate retires this screen, so the watch is asked
  // before any member is used.
  if (!watch.alive()) co_return;
  pinMessage_.reset();
  if (result == PinCheckResult::wrong)
    pinMessage_ = lock.attemptsNotSaved() ? catalog_.l10n().appLockWrongPinNotSaved()
                                          : catalog_.l10n().appLockWrongPin();
  // A lock-out needs no message here: `update` writes the countdown from the provider's end time,
  // and the ticker keeps it moving.
  if (result == PinCheckResult::lockedOut) startTicker();
}

Task<void> AppLockScreen::retryStore() {
  AppLockProvider& lock = lock_;
  auto watch = alive_.watch();
  BusyScope busy(*this);
  co_await lock.retryStore();
  // The attempt is saved now: only "wrong" is left to say.
  if (watch.alive() && !lock.attemptsNotSaved() && pinMessage_)
    pinMessage_ = catalog_.l10n().appLockWrongPin();
}

Task<void> AppLockScreen::signOut() {
  auto watch = alive_.watch();
  // Copied into the coroutine, so the later callbacks can still be called if the screen goes in
  // between. Each callback may be empty and is then skipped; if signing out throws, the sign-in
  // page and the wipe are not reached.
  AppLockExits exits = exits_;
  BusyScope busy(*this);
  if (exits.signOut) co_await exits.signOut();
  if (!watch.alive()) co_return;
  if (exits.showSignIn) exits.showSignIn();
  // The wipe resets the lock: the gate takes this screen away.
  if (exits.clearLocalData) co_await exits.clearLocalData();
}

void AppLockScreen::startTicker() {
  // Cancelled first, so a second lock-out replaces the running timer instead of adding another.
  ticker_.cancel();
  if (!lock_.lockedOutUntil()) return;
  ticker_ = startPeriodicTimer(std::chrono::seconds(1), [this] {
    if (!lock_.lockedOutUntil()) {
      ticker_.cancel();
      // Cleared so that the message of the attempt that led to the lock-out does not reappear once
      // the countdown is gone.
      pinMessage_.reset();
      update();
      pad_.takeFocus();
      return;
    }
    // The text is worked out from the end time again, not counted down, so a late tick corrects
    // itself.
    update();
  });
}

}  // namespace quorvel::ui
