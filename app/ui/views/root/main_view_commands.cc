// What the main view does for the shell's commands and for the requests that reach it from
// outside (navigation, notifications, the start of a day, the end of a sync pass).

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/overview/today_on_start.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/sync_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/home_widget_service.h"
#include "app/ui/components/events/calendar_management_dialog.h"
#include "app/ui/components/sheets/quick_capture_sheet.h"
#include "app/ui/views/overview/command_palette.h"
#include "app/ui/views/root/main_view.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

namespace {

// Quick capture's text on the scratchpad's current page; false when there is none, or no text.
Task<bool> addCapturedText(ScratchpadProvider& scratchpad, std::string text) {
  if (!scratchpad.currentPage() || trimUnicode(text).empty()) co_return false;
  co_await scratchpad.addTextBlock(std::move(text));
  co_return true;
}

}  // namespace

void MainView::runStartUpSequence() {
  // One after another in this turn; none waits for what the one before started.
  refreshInvitations();
  publishHomeWidget();
  if (linkFeedback_) linkFeedback_->showPending();
  todayCheckPending_ = true;
  maybeShowTodayForNewDay();
  handlePendingNotificationTarget();
  widgetLaunch_.start();
  handlePendingNavigation();
  // The notification permission explainer would come here: this desktop never asks for one.
  maybeOfferTwoFactor();
}

void MainView::refreshInvitations() {
  if (!holders_.invitations) return;
  try {
    spawn(holders_.invitations->refresh(holders_.auth.accessToken(), holders_.auth.tokenType()),
          "refreshing the invitations");
  } catch (...) {
    // The refresh reports its own failures through its holder.
  }
}

void MainView::handlePendingNotificationTarget() {
  if (!holders_.notifications) return;
  // A clicked reminder opens its item.
  if (auto target = holders_.notifications->consumePendingNotificationTarget())
    openItem(appModuleOf(target->itemType()), target->itemId());
}

void MainView::maybeOfferTwoFactor() {
  if (twoFactorOffered_ || !holders_.showTwoFactorPrompt || !holders_.account) return;
  const AccountProvider& account = *holders_.account;
  if (!holders_.auth.isAuthenticated() || !account.twoFactorStatusLoaded() ||
      !account.twoFactorStatus().promptDue())
    return;
  twoFactorOffered_ = true;
  queuePrompt([this] { return holders_.showTwoFactorPrompt(*this); });
}

void MainView::resetTwoFactorOfferOnSignOut() {
  if (!holders_.auth.isAuthenticated()) twoFactorOffered_ = false;
}

void MainView::handlePendingNavigation() {
  NavigationProvider& navigation = holders_.navigation;
  if (auto module = navigation.consumePendingModule()) switchToModule(*module);
  if (auto item = navigation.consumePendingItem()) openItem(item->module, item->id);
  if (holders_.showToday && navigation.consumePendingToday()) runShellCommand(ShellCommand::today);
  if (navigation.consumePendingCapture()) runShellCommand(ShellCommand::capture);
  // Search stays pending for the screen that takes it.
}

void MainView::runTodayCommand() {
  if (todayShowing_ || !holders_.showToday) return;
  // Set before opening: a second request in the same turn opens nothing.
  todayShowing_ = true;
  try {
    holders_.showToday(false, [watch = alive_.watch(), this] {
      if (watch.alive()) todayShowing_ = false;
    });
  } catch (...) {
    // Called from the main loop, where nothing may escape: the failure goes to the reporter.
    todayShowing_ = false;
    reportException("while opening Today");
  }
}

void MainView::maybeShowTodayForNewDay() {
  if (!todayCheckPending_) return;
  if ((holders_.tasks && !holders_.tasks->isInitialized()) ||
      (holders_.events && !holders_.events->isInitialized()))
    return;
  todayCheckPending_ = false;
  if (!holders_.showToday) return;
  bool show = false;
  try {
    show = takeTodayForNewDay(
        holders_.settings, holders_.tasks ? holders_.tasks->allTasks() : std::vector<TaskPtr>{},
        holders_.events ? holders_.events->allEvents() : std::vector<StoredEvent>{},
        DateTime::now());
  } catch (const std::exception&) {
    // Unreadable holders skip the panel; the next start of the day asks again.
    return;
  }
  if (show) runTodayCommand();
}

void MainView::openCapture() {
  // One sheet at a time: a second request while it is open is the same one.
  if (captureOpen_) return;
  QuickCaptureServices services{catalog_, holders_.settings};
  services.tasks = holders_.tasks;
  services.notes = holders_.notes;
  services.events = holders_.events;
  if (ScratchpadProvider* scratchpad = holders_.scratchpad)
    services.addToScratchpad = [scratchpad](std::string text) {
      return addCapturedText(*scratchpad, std::move(text));
    };
  captureOpen_ = true;
  QuickCaptureSheet::show(*this, std::move(services), [watch = alive_.watch(), this] {
    if (watch.alive()) captureOpen_ = false;
  });
}

void MainView::runShellCommand(ShellCommand command) {
  switch (command) {
    case ShellCommand::module1:
    case ShellCommand::module2:
    case ShellCommand::module3:
    case ShellCommand::module4:
    case ShellCommand::module5:
      switchToModule(kAppModules[static_cast<size_t>(command)]);
      focusPage();
      break;
    case ShellCommand::search:
      if (holders_.showSearch) holders_.showSearch(current_);
      break;
    case ShellCommand::today:
      runTodayCommand();
      break;
    case ShellCommand::sync:
      if (holders_.sync) spawn(holders_.sync->requestManualSync(), "sync command");
      break;
    case ShellCommand::toggleMenu:
      toggleMenu();
      break;
    case ShellCommand::settings:
      if (holders_.showSettings) holders_.showSettings();
      break;
    case ShellCommand::palette: {
      CommandPaletteServices services{catalog_, holders_.navigation};
      if (holders_.links) services.sources = &holders_.links->sources();
      CommandPalette::show(*this, services, buildCommands());
      break;
    }
    case ShellCommand::capture:
      openCapture();
      break;
  }
}

std::vector<AppCommand> MainView::buildCommands() {
  return shellCommands(
      [watch = alive_.watch(), this](ShellCommand command) {
        if (watch.alive()) runShellCommand(command);
      },
      [this](ShellCommand command) {
        switch (command) {
          case ShellCommand::search:
            return static_cast<bool>(holders_.showSearch);
          case ShellCommand::today:
            return static_cast<bool>(holders_.showToday);
          case ShellCommand::sync:
            return holders_.sync != nullptr;
          case ShellCommand::settings:
            return static_cast<bool>(holders_.showSettings);
          default:
            return true;
        }
      });
}

void MainView::syncChanged() {
  const bool running = holders_.sync->isSyncing();
  // A pass has just ended, well or not.
  if (syncWasRunning_ && !running) {
    refreshInvitations();
    publishHomeWidget();
  }
  syncWasRunning_ = running;
  refreshSync();
}

void MainView::publishHomeWidget() {
  try {
    std::vector<std::shared_ptr<const TaskItem>> tasks;
    if (holders_.tasks) tasks = holders_.tasks->allTasks();
    std::vector<std::shared_ptr<const EventItem>> events;
    if (holders_.events) events = holders_.events->allEvents();
    const AppLocalizations& l10n = catalog_.l10n();
    HomeWidgetSnapshot snapshot = HomeWidgetSnapshot::build(
        events, [&l10n](int count) { return l10n.widgetOverdueCount(count); }, tasks);
    if (holders_.appLock && holders_.appLock->isEnabled())
      snapshot = snapshot.redacted(l10n.widgetLocked());
    HomeWidgetService::instance().publish(snapshot);
  } catch (...) {
    // The summary is a courtesy to the desktop; its failures never reach the user.
  }
}

}  // namespace quorvel::ui
