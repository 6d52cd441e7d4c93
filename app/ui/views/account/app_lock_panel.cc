/*
 * Shows the switch of the app lock and the row that changes its PIN, and carries out both through
 * PIN dialogs. The lock holder alone decides what is shown: moving the switch only starts a
 * coroutine, and refresh() sets the widgets from the lock. Each of these coroutines first asks for
 * the PINs it needs, then hands the lock's task to finish(), which reports the outcome in a snack
 * bar. The panel can go while a dialog or a change is pending, so they check a watch on alive_
 * after each wait.
 */
#include "app/ui/views/account/app_lock_panel.h"

#include "app/common/async/spawn.h"
#include "app/providers/app_lock_provider.h"
#include "app/ui/components/app_lock/pin_dialogs.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/account/account_parts.h"

namespace quorvel::ui {

AppLockPanel::AppLockPanel(AppLockProvider& lock, const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), lock_(lock), catalog_(catalog) {
  wrapLeft(description_, 60);
  setLabelFont(description_, 13, 400);
  description_.get_style_context()->add_class("app-muted");
  column_.pack_start(description_, false, false);
  switchTitle_.set_xalign(0);
  switch_.set_valign(Gtk::ALIGN_CENTER);
  // The false connects the handler before the switch's default one. Only then can its return value
  // of true keep the default handler from applying the new state.
  switch_.signal_state_set().connect(sigc::mem_fun(*this, &AppLockPanel::onSwitch), false);
  switchRow_.pack_start(switchTitle_, true, true);
  switchRow_.pack_end(switch_, false, false);
  column_.pack_start(switchRow_, false, false);
  changePin_ = Gtk::manage(new ChevronRow("pin", [this] { changePin(); }));
  column_.pack_start(*changePin_, false, false);
  // Kept out of show_all(): refresh() shows the row only while the lock is on.
  changePin_->set_no_show_all(true);
  panel_ = Gtk::manage(
      new ScreenPanel(column_, catalog.l10n().appLockTitle(), std::string("phonelink_lock")));
  pack_start(*panel_, false, false);
  show_all();
  lockListener_ = lock_.addListener([this] { refresh(); });
  relabel(*this, catalog_, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
}

// Both callbacks capture this panel, and the idle one may still be queued.
AppLockPanel::~AppLockPanel() {
  lockListener_.disconnect();
  resync_.disconnect();
}

void AppLockPanel::relabelAll(const AppLocalizations& l10n) {
  panel_->setTitle(l10n.appLockTitle());
  const auto idle = lock_.idleTimeout();
  // Whole minutes by division: a count of 300 gives 5. Without a timeout the text names none.
  description_.set_text(idle ? l10n.appLockDescriptionIdle(idle->count() / 60)
                             : l10n.appLockDescription());
  switchTitle_.set_text(l10n.appLockTitle());
  setAccessible(switch_, ATK_ROLE_TOGGLE_BUTTON, l10n.appLockTitle());
  changePin_->setTitle(l10n.appLockChangePin());
  refresh();
}

void AppLockPanel::refresh() {
  // set_active() emits the signal that onSwitch() handles. The flag marks the move as the panel's
  // own, so it opens no dialog.
  syncing_ = true;
  switch_.set_active(lock_.isEnabled());
  syncing_ = false;
  changePin_->set_visible(lock_.isEnabled());
}

bool AppLockPanel::onSwitch(bool on) {
  // False lets the default handler apply the state that refresh() has just set.
  if (syncing_) return false;
  // Moving the switch back to what the lock already says starts nothing.
  if (on != lock_.isEnabled()) {
    if (on) {
      turnOn();
    } else {
      turnOff();
    }
  }
  // The switch follows the lock alone: what the user moved goes back until the lock changes.
  resync_.disconnect();
  // Waits until the switch has finished with this signal. Dropping the earlier connection leaves
  // at most one run queued, and returning false makes it run once.
  resync_ = Glib::signal_idle().connect([this] {
    refresh();
    return false;
  });
  return true;
}

void AppLockPanel::turnOn() { spawn(runTurnOn(), "turning the app lock on"); }

void AppLockPanel::turnOff() { spawn(runTurnOff(), "turning the app lock off"); }

void AppLockPanel::changePin() { spawn(runChangePin(), "changing the PIN"); }

void AppLockPanel::showSnack(const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = text});
}

// Shows the text for a failure itself, so the caller only has to report success.
bool AppLockPanel::succeeded(PinCheckResult result) {
  if (result == PinCheckResult::unlocked) return true;
  // The lock-gone exit belongs to a lock checked elsewhere, which this platform does not have.
  if (result == PinCheckResult::gone) return false;
  const AppLocalizations& l10n = catalog_.l10n();
  showSnack(result == PinCheckResult::failed ? appLockFailureText(l10n, lock_)
                                             : l10n.accountRequestFailed());
  return false;
}

// An empty result means that the store threw. Other exceptions pass through to whoever awaits
// this.
Task<void> AppLockPanel::finish(Task<PinCheckResult> change, CatalogText success) {
  auto watch = alive_.watch();
  std::optional<PinCheckResult> result;
  bool noSecureStorage = false;
  try {
    result = co_await change;
  } catch (const AppLockStoreError& error) {
    // The new PIN could not be kept across a restart: the lock is as it was.
    noSecureStorage = error.noSecureStorage();
  }
  if (!watch) co_return;
  if (!result) {
    const AppLocalizations& l10n = catalog_.l10n();
    showSnack(noSecureStorage ? l10n.appLockNoSecureStorage() : l10n.accountRequestFailed());
  } else if (succeeded(*result)) {
    // The text is looked up only now, so it comes in the language in use when the change ends.
    showSnack((catalog_.l10n().*success)());
  }
}

Task<void> AppLockPanel::runTurnOn() {
  auto watch = alive_.watch();
  std::optional<std::string> pin = co_await showPinSetupDialog(this, &catalog_);
  // A cancelled dialog needs no undoing: the lock was not touched, and the switch already went
  // back.
  if (!pin || !watch) co_return;
  co_await finish(lock_.enable(std::move(*pin)), &AppLocalizations::appLockEnabledMessage);
}

Task<void> AppLockPanel::runTurnOff() {
  auto watch = alive_.watch();
  std::optional<PinConfirmation> confirmed = co_await showPinConfirmDialog(this, &catalog_, &lock_);
  if (!confirmed || !watch) co_return;
  co_await finish(lock_.disable(), &AppLocalizations::appLockDisabledMessage);
}

// The current PIN is confirmed before a new one is asked for. The watch is checked between the two
// dialogs because the second one is opened on this panel.
Task<void> AppLockPanel::runChangePin() {
  auto watch = alive_.watch();
  std::optional<PinConfirmation> confirmed = co_await showPinConfirmDialog(this, &catalog_, &lock_);
  if (!confirmed || !watch) co_return;
  std::optional<std::string> pin = co_await showPinSetupDialog(this, &catalog_);
  if (!pin || !watch) co_return;
  co_await finish(lock_.changePin(std::move(*pin)), &AppLocalizations::appLockPinChangedMessage);
}

}  // namespace quorvel::ui
