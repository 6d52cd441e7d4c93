#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/app_lock/pin_pad.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AppLockProvider;
}

namespace quorvel::ui {

class AppButton;

// The ways out of the lock screen that are not the PIN: the forgotten-PIN sign-out, in its steps.
struct AppLockExits {
  // Ends the session.
  std::function<Task<void>()> signOut;
  // Replaces the whole route stack with a fresh sign-in view.
  std::function<void()> showSignIn;
  // Wipes the local data and preferences, which resets the lock.
  std::function<Task<void>()> clearLocalData;
};

// The full-window screen of a locked application: the PIN pad with its messages and the lock-out
// countdown, and "Forgot PIN?" with its sign-out confirmation.
class AppLockScreen : public Gtk::EventBox {
 public:
  AppLockScreen(AppLockProvider& lock, const CatalogHolder& catalog, AppLockExits exits);
  ~AppLockScreen() override;

  PinPad& pad() { return pad_; }
  bool confirmingSignOut() const { return confirming_; }
  bool busy() const { return busy_; }
  // The text under the dots.
  std::optional<std::string> message() const { return pad_.errorText(); }
  // m:ss of the seconds left, rounded up; 0:00 once over.
  static std::string countdownText(int64_t remainingMs);

  // The focus goes to the pad (PIN entry) or to the first control of the confirmation.
  void takeFocus();
  // Taken off the window: work still running leaves it alone.
  void retire();

 private:
  // Controls are disabled while a check or the sign-out runs.
  class BusyScope {
   public:
    explicit BusyScope(AppLockScreen& screen);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    AppLockScreen& screen_;
    AliveToken::Watch watch_;
  };

  void build();
  void relabel();
  void update();
  void onPinEntered(std::string pin);
  Task<void> checkPin(std::string pin);
  Task<void> signOut();
  Task<void> retryStore();
  void showConfirmation(bool confirming);
  void startTicker();

  AppLockProvider& lock_;
  const CatalogHolder& catalog_;
  AppLockExits exits_;
  std::optional<std::string> pinMessage_;
  bool busy_ = false;
  bool confirming_ = false;
  Timer ticker_;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box entry_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  PinPad pad_;
  AppButton* retry_ = nullptr;
  AppButton* forgot_ = nullptr;
  Gtk::Box confirm_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label confirmTitle_;
  Gtk::Label confirmMessage_;
  AppButton* cancel_ = nullptr;
  AppButton* signOut_ = nullptr;
  sigc::connection lockListener_;
  sigc::connection catalogListener_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
