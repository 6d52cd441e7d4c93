/*
 * Runs two PIN dialogs, one choosing a new PIN and one confirming the current one, each awaited as
 * an optional answer. Both put a pad into an AppDialog through a shared body; a finished entry
 * goes from the pad to the derived body, which closes the handle with a value, asks again or shows
 * a message. A body holds its handle weakly and must be framed before any PIN is entered, because
 * entering one may retitle the dialog. Confirming leaves the verdict to the lock and keeps the pad
 * disabled during a check or a lock-out.
 */
#include "app/ui/components/app_lock/pin_dialogs.h"

#include <memory>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/time/clock.h"
#include "app/ui/components/app_lock/app_lock_screen.h"
#include "app/ui/components/app_lock/pin_pad.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/menu_panels.h"

namespace quorvel::ui {
namespace {

// The body every PIN dialog shares: a pad, and a cancel button that closes with no value.
template <typename T>
class PinDialogBody : public Gtk::Box {
 public:
  // `completed` captures the derived body before its own members exist. That works because the pad
  // just stores the callback here and runs it from typeDigit().
  PinDialogBody(const AppLocalizations& l10n, DialogHandle<T>& handle,
                std::function<void(std::string)> completed)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
        handle_(handle.weak()),
        pad_(std::move(completed), AppLockProvider::kPinLength, l10n.appLockBackspace()) {
    pack_start(pad_, false, false);
    show_all_children();
    // Not packed into the body: framed() hands the button to the dialog as its action.
    cancel_ = AppButton::moduleText(
        l10n.appLockCancel(), [this] { closeIfOpen(handle_); }, &accountTabTheme());
  }

  // The dialog around the body, titled `title`.
  AppDialog* framed(const std::string& title) {
    AppDialogParams params;
    params.title = title;
    params.content = this;
    params.actions = {cancel_};
    params.tabTheme = &accountTabTheme();
    dialog_ = Gtk::manage(new AppDialog(std::move(params)));
    return dialog_;
  }

  PinPad& pad() { return pad_; }

 protected:
  // The handle may be gone or already closed, by Cancel for instance; the value is then dropped.
  void close(T value) {
    if (auto open = handle_.lock(); open && open->isOpen()) open->close(std::move(value));
  }
  bool open() const {
    auto handle = handle_.lock();
    return handle && handle->isOpen();
  }

  std::weak_ptr<DialogHandle<T>> handle_;
  PinPad pad_;
  AppButton* cancel_ = nullptr;
  // Null until framed() has run.
  AppDialog* dialog_ = nullptr;
  AliveToken alive_;
};

// Two states held in first_: empty while a new PIN is awaited, set while its repeat is. Typing
// 123456 and then 123457 empties it again, so the third entry counts as a new first PIN, not as
// another repeat.
class PinSetupBody : public PinDialogBody<std::string> {
 public:
  PinSetupBody(const AppLocalizations& l10n, DialogHandle<std::string>& handle)
      : PinDialogBody(l10n, handle, [this](std::string pin) { entered(std::move(pin)); }),
        l10n_(l10n) {}

 private:
  void entered(std::string pin) {
    if (!first_) {
      first_ = std::move(pin);
      // Removes the mismatch message a previous round may have left.
      pad_.setErrorText(std::nullopt);
    } else if (*first_ == pin) {
      close(std::move(pin));
      return;
    } else {
      first_.reset();
      pad_.setErrorText(l10n_.appLockPinMismatch());
    }
    // Chosen after the branches above, since they decide whether first_ is set.
    dialog_->setTitle(first_ ? l10n_.appLockRepeatPin() : l10n_.appLockChoosePin());
    pad_.takeFocus();
  }

  const AppLocalizations& l10n_;
  std::optional<std::string> first_;
};

class PinConfirmBody : public PinDialogBody<PinConfirmation> {
 public:
  PinConfirmBody(const AppLocalizations& l10n, DialogHandle<PinConfirmation>& handle,
                 AppLockProvider& lock)
      : PinDialogBody(l10n, handle, [this](std::string pin) { entered(std::move(pin)); }),
        l10n_(l10n),
        lock_(lock) {
    // The dialog can open in the middle of a lock-out; this shows the countdown at once instead of
    // after the first tick.
    lockOutMessage();
    startTicker();
    update();
  }

 private:
  void update() { pad_.setEnabled(!busy_ && !lock_.lockedOutUntil()); }

  // True when a lock-out runs, whose countdown then becomes the message.
  bool lockOutMessage() {
    const auto until = lock_.lockedOutUntil();
    if (!until) return false;
    // The lock-out end is in milliseconds and the clock in microseconds, hence the division. An
    // end of 95,000 and a clock of 30,500,000 leave 64,500 ms, shown as 1:05.
    pad_.setErrorText(l10n_.appLockTryAgainIn(AppLockScreen::countdownText(*until - currentClock().nowMicroseconds() / 1000)));
    return true;
  }

  void entered(std::string pin) {
    if (busy_) return;
    // Set before the check is spawned, so that a second entry cannot start another check beside
    // it.
    busy_ = true;
    update();
    spawn(check(std::move(pin)), "confirming the PIN");
  }

  Task<void> check(std::string pin) {
    // Taken before the wait, during which the body may be destroyed. Afterwards it is tested
    // first, because open() already reads a member.
    auto watch = alive_.watch();
    AppLockProvider& lock = lock_;
    const PinCheckResult result = co_await lock.verifyPin(pin);
    if (!watch || !open()) co_return;
    if (result == PinCheckResult::unlocked) {
      close(PinConfirmation{std::move(pin)});
      co_return;
    }
    // The lock no longer exists (no check on this platform answers so): nothing to confirm.
    if (result == PinCheckResult::gone) {
      closeIfOpen(handle_);
      co_return;
    }
    busy_ = false;
    // A failed check gets its own text. Otherwise the lock-out is asked first: this wrong PIN may
    // just have started one, and its countdown matters more than the wrong-PIN text.
    if (result == PinCheckResult::failed) {
      pad_.setErrorText(appLockFailureText(l10n_, lock_));
    } else if (!lockOutMessage()) {
      pad_.setErrorText(l10n_.appLockWrongPin());
    }
    update();
    startTicker();
    pad_.takeFocus();
  }

  // Replaces any running ticker and starts none without a lock-out. Each tick rewrites the
  // countdown; the first one that finds the lock-out over stops the ticker, clears the message and
  // enables the pad.
  void startTicker() {
    ticker_.cancel();
    if (!lock_.lockedOutUntil()) return;
    ticker_ = startPeriodicTimer(std::chrono::seconds(1), [this] {
      if (!lockOutMessage()) {
        ticker_.cancel();
        pad_.setErrorText(std::nullopt);
        update();
        pad_.takeFocus();
      }
    });
  }

  const AppLocalizations& l10n_;
  AppLockProvider& lock_;
  bool busy_ = false;
  Timer ticker_;
};

}  // namespace

std::string biometricLabel(const AppLocalizations& l10n, BiometricKind kind) {
  switch (kind) {
    case BiometricKind::faceId:
      return l10n.appLockBiometricFaceId();
    case BiometricKind::touchId:
      return l10n.appLockBiometricTouchId();
    case BiometricKind::windowsHello:
      return l10n.appLockBiometricWindowsHello();
    case BiometricKind::generic:
      break;
  }
  // Reached by `generic` and by any value outside the cases above.
  return l10n.appLockBiometricGeneric();
}

std::string appLockFailureText(const AppLocalizations& l10n, const AppLockProvider& lock) {
  // An unreadable store outranks the last failure; whatever is not rate limiting counts as the
  // server being unavailable.
  if (lock.storeUnavailable()) return l10n.appLockPinUnreadable();
  if (lock.lastFailure() == AppLockFailure::rateLimited) return l10n.accountTooManyRequests();
  return l10n.appLockServerUnavailable();
}

Task<std::optional<std::string>> showPinSetupDialog(Gtk::Widget* context,
                                                    const CatalogHolder* catalog) {
  // The body keeps this reference for its later titles and messages, so it must stay valid until
  // the dialog closes.
  const AppLocalizations& l10n = catalog->l10n();
  auto answer = awaitDialog<std::string>([&](DialogCallback<std::string> done) {
    return showAppDialog<std::string>(
        *context,
        [&](DialogHandle<std::string>& handle) -> Gtk::Widget* {
          return Gtk::manage(new PinSetupBody(l10n, handle))->framed(l10n.appLockChoosePin());
        },
        std::move(done));
  });
  co_return co_await answer;
}

// `lock` is held by reference in the body, so it must outlive both the dialog and a check still
// running when the dialog closes.
Task<std::optional<PinConfirmation>> showPinConfirmDialog(Gtk::Widget* context,
                                                          const CatalogHolder* catalog,
                                                          AppLockProvider* lock) {
  const AppLocalizations& l10n = catalog->l10n();
  auto answer = awaitDialog<PinConfirmation>([&](DialogCallback<PinConfirmation> done) {
    return showAppDialog<PinConfirmation>(
        *context,
        [&](DialogHandle<PinConfirmation>& handle) -> Gtk::Widget* {
          return Gtk::manage(new PinConfirmBody(l10n, handle, *lock))
              ->framed(l10n.appLockEnterCurrentPin());
        },
        std::move(done));
  });
  co_return co_await answer;
}

}  // namespace quorvel::ui
