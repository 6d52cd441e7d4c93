/*
 * Runs sync passes for the signed-in account, one at a time, and backs off after failures. Timer,
 * resume, start and manual requests all go through syncNow, which either starts a pass, queues one
 * behind the running pass or stops early. beginPass publishes the pass state, runPass wraps it
 * with waiting, cancellation and bookkeeping, and guardedSteps does the exchanges. A change of
 * token raises the session generation, which cancels the pass under way. Pass ids keep such a
 * leftover pass from touching the state of a newer one.
 */
#include "app/providers/sync_provider.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/async/when_all.h"
#include "app/common/common_repository_exception.h"
#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/models/app_module.h"
#include "app/providers/app_settings_provider.h"

namespace quorvel {
namespace {

bool isBefore(const DateTime& now, const std::optional<DateTime>& limit) {
  return limit && now.isBefore(*limit);
}

}  // namespace

SyncProvider::SyncProvider(SyncProviderDependencies dependencies)
    : session_(std::move(dependencies.session)),
      settings_(dependencies.settings),
      profile_(std::move(dependencies.profile)),
      modules_(std::move(dependencies.modules)),
      notifications_(std::move(dependencies.notifications)),
      linkedCalendars_(std::move(dependencies.linkedCalendars)),
      state_(dependencies.preferences) {
  if (!session_) throw std::invalid_argument("SyncProvider needs a session");
  // Listening starts before the first look at the session, and that direct call picks up a session
  // that already exists, for which no change would be announced.
  sessionConnection_ = session_->listen([this] { watchSession(); });
  watchSession();
}

SyncProvider::~SyncProvider() { dispose(); }

void SyncProvider::addModule(std::shared_ptr<SyncModuleHolder> module) {
  modules_.push_back(std::move(module));
}

void SyncProvider::dispose() {
  disposed_ = true;
  timer_.cancel();
  sessionConnection_.disconnect();
}

std::chrono::seconds SyncProvider::backoffFor(int failureCount) {
  // Doubles from 15 seconds and stops at 240: failures 1 to 5 give 15, 30, 60, 120 and 240. The
  // upper check also keeps the shift below from overflowing on a long run of failures.
  if (failureCount <= 1) return std::chrono::seconds(15);
  if (failureCount >= 5) return std::chrono::seconds(240);
  return std::chrono::seconds(15 << (failureCount - 1));
}

std::string SyncProvider::syncErrorKey(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CommonRepositoryException& failure) {
    const std::string& key = failure.keyOrMessage();
    // Only these three keys pass through. Other repository errors, foreign exceptions and a null
    // pointer all end as "syncFailed".
    if (key == "requestTimedOut" || key == "backendUnavailable" ||
        key == "invalidBackendResponse") {
      return key;
    }
  } catch (...) {
  }
  return "syncFailed";
}

void SyncProvider::watchSession() {
  std::optional<std::string> token;
  if (session_->isAuthenticated()) {
    token = session_->accessToken();
    // An empty token counts as signed out, as it does in passSession and canSyncByHand.
    if (token && token->empty()) token.reset();
  }
  // Session changes that leave the token as it was do not disturb a running pass.
  if (token != currentToken_) {
    currentToken_ = token;
    raiseSessionGeneration();
  }
  if (!token) {
    timer_.cancel();
    // Taken before the fields are cleared, so listeners hear of a sign-out only if something they
    // could see has changed.
    const bool visibleChange = isSyncing_ || lastErrorKey_ || lastSyncedAt_;
    syncQueued_ = false;
    queuedForceFullResync_ = false;
    failureCount_ = 0;
    lastManualSyncAt_.reset();
    backoffUntil_.reset();
    lastErrorKey_.reset();
    lastSyncedAt_.reset();
    pendingManualSync_.reset();
    // The cancelled pass runs on to its next check, detached: its end touches none of this.
    isSyncing_ = false;
    currentPassId_ = 0;
    activePass_.reset();
    if (visibleChange) notifyListeners();
    return;
  }
  // An active timer is left alone, so a replaced token does not restart the period.
  if (!timer_.isActive() && !disposed_) {
    timer_ = startPeriodicTimer(kTimerPeriod, [this] { spawn(syncNow(), "Timed sync"); });
  }
}

void SyncProvider::raiseSessionGeneration() {
  ++sessionGeneration_;
  // The fresh token is in place before the old one is cancelled, so code resumed by the
  // cancellation that starts a pass gets a token that is not already cancelled.
  std::exchange(generationCancellation_, CancellationToken()).cancel();
}

std::optional<SyncProvider::PassSession> SyncProvider::passSession() const {
  if (!session_->isAuthenticated()) return std::nullopt;
  std::optional<std::string> token = session_->accessToken();
  if (!token || token->empty()) return std::nullopt;
  std::optional<std::string> email = session_->email();
  if (!email) return std::nullopt;
  // The trimmed, lower-cased email keys the cursors and full-resync records, so " Ann " and "ann"
  // share one set.
  std::string userKey = toLowerCase(trimUnicode(*email));
  if (userKey.empty()) return std::nullopt;
  return PassSession{std::move(*token), std::move(userKey),
                     session_->tokenType().value_or("Bearer")};
}

bool SyncProvider::isManualSyncCoolingDown() const {
  if (!lastManualSyncAt_) return false;
  const auto elapsed = DateTime::now().difference(*lastManualSyncAt_);
  // A negative elapsed time means the clock was set back; it counts as cooled down, or manual sync
  // could stay blocked until the clock caught up.
  return elapsed >= std::chrono::microseconds(0) && elapsed < kManualCoolDown;
}

bool SyncProvider::canSyncByHand() const {
  if (!session_->isAuthenticated()) return false;
  std::optional<std::string> token = session_->accessToken();
  return token && !token->empty();
}

void SyncProvider::onAppResumed() {
  if (disposed_) return;
  spawn(syncNow(), "Sync on resume");
}

void SyncProvider::markModulesReady(bool triggerSync) {
  if (!modulesReady_) {
    modulesReady_ = true;
    notifyListeners();
  }
  if (triggerSync && session_->isAuthenticated()) spawn(syncNow(), "Sync after start");
}

Task<void> SyncProvider::beginSessionSeed() {
  // This is not a coroutine: the running pass is cancelled and new ones are shut out during the
  // call itself, even before the returned task is awaited. Passes stay shut out until
  // markModulesReady.
  raiseSessionGeneration();
  if (modulesReady_) {
    modulesReady_ = false;
    notifyListeners();
  }
  return awaitIdle();
}

Task<void> SyncProvider::awaitIdle() {
  // Checked again after each wait, because another pass may have begun by the time this one
  // resumes. The signal is copied since the member can be reset or replaced meanwhile.
  while (lastPassEnd_ && !lastPassEnd_->isSet()) {
    SyncSignal end = *lastPassEnd_;
    co_await end;
  }
}

void SyncProvider::startLinkedCalendarPass() {
  if (!linkedCalendars_) return;
  // The import is forced only when the events module was the last one selected.
  const bool force = settings_ && appModuleFromIndex(settings_->lastSelectedModule()) ==
                                      std::optional<AppModule>(AppModule::events);
  spawn(linkedCalendars_->syncLinkedCalendars(force), "Linked calendar sync");
}

Task<void> SyncProvider::pullRemoteNotifications() {
  if (!notifications_) co_return;
  std::string failure;
  try {
    co_await notifications_->syncRemoteNotifications();
  } catch (const std::exception& error) {
    // The failure is logged and dropped, so a failed reminder pull does not fail the pass around
    // it.
    failure = error.what();
  }
  if (!failure.empty()) debugLog("Reminder pull failed: " + failure);
}

Task<void> SyncProvider::syncNow(bool forceFullResync) {
  if (!modulesReady_ || disposed_) co_return;
  // Started ahead of the session, back-off and running-pass checks, so none of them holds the
  // calendar import back.
  startLinkedCalendarPass();
  std::optional<PassSession> session = passSession();
  if (!session) co_return;
  // During back-off the modules are left alone but reminders are still pulled.
  if (isBefore(DateTime::now(), backoffUntil_)) {
    co_await pullRemoteNotifications();
    co_return;
  }
  if (isSyncing_) {
    // Any number of requests during a pass collapse into one follow-up, which is forced if at
    // least one of them was. The caller waits for the running pass only, not for the follow-up.
    syncQueued_ = true;
    if (forceFullResync) queuedForceFullResync_ = true;
    if (activePass_) {
      SyncSignal running = *activePass_;
      co_await running;
    }
    co_return;
  }
  SyncSignal done = beginPass(forceFullResync, std::move(*session));
  co_await done;
}

SyncSignal SyncProvider::beginPass(bool force, PassSession session) {
  const uint64_t passId = nextPassId_++;
  SyncSignal done;
  std::optional<SyncSignal> previous;
  // After a sign-out isSyncing_ is already false while the cancelled pass may still be unwinding;
  // its end signal is handed to the new pass to wait on.
  if (lastPassEnd_ && !lastPassEnd_->isSet()) previous = lastPassEnd_;
  isSyncing_ = true;
  lastErrorKey_.reset();
  currentPassId_ = passId;
  activePass_ = done;
  lastPassEnd_ = done;
  // Generation and cancellation are captured here, not in runPass, so a session change while the
  // pass waits for its predecessor still cancels it.
  const uint64_t generation = sessionGeneration_;
  notifyListeners();
  spawn(runPass(passId, force, std::move(session), generation, generationCancellation_,
                std::move(previous), done),
        "Sync pass");
  return done;
}

Task<void> SyncProvider::runPass(uint64_t passId, bool force, PassSession session,
                                 uint64_t generation, CancellationToken cancellation,
                                 std::optional<SyncSignal> previous, SyncSignal done) {
  // A pass left behind by a change of session may still be running: never overlap it.
  if (previous) {
    SyncSignal before = *previous;
    co_await before;
  }
  // The cancellation is raised with the generation, so exchanges given it end at once.
  SyncCancellationTest isCancelled(
      [this, generation, token = session.token] {
        // Comparing the token as well as the generation catches a session that has changed before
        // watchSession has been told.
        if (sessionGeneration_ != generation || !session_->isAuthenticated()) return true;
        std::optional<std::string> current = session_->accessToken();
        return !current || *current != token;
      },
      std::move(cancellation));

  std::exception_ptr failure;
  try {
    co_await guardedSteps(passId, force, session, isCancelled);
  } catch (const OperationCancelled&) {
  } catch (...) {
    failure = std::current_exception();
  }

  // A sign-out or a newer pass makes this false, and the leftover pass then leaves the shared
  // state alone.
  if (isCurrent(passId)) {
    if (failure) {
      ++failureCount_;
      lastErrorKey_ = syncErrorKey(failure);
      backoffUntil_ = DateTime::now().add(backoffFor(failureCount_));
    }
    activePass_.reset();
    currentPassId_ = 0;
    isSyncing_ = false;
    notifyListeners();
    // The follow-up goes through syncNow again, so after a failure the back-off just set reduces
    // it to a reminder pull.
    if (syncQueued_) {
      syncQueued_ = false;
      const bool queuedForce = std::exchange(queuedForceFullResync_, false);
      spawn(syncNow(queuedForce), "Queued sync");
    }
  }
  // Cleared only if still this pass's own signal; a follow-up started above may already have put
  // its own here.
  if (lastPassEnd_ && lastPassEnd_->sameAs(done)) lastPassEnd_.reset();
  // Last: waiters (the replay among them) resume inside set().
  done.set();
}

Task<void> SyncProvider::guardedSteps(uint64_t passId, bool force, PassSession session,
                                      SyncCancellationTest isCancelled) {
  std::vector<std::shared_ptr<SyncModuleHolder>> order;
  if (profile_) order.push_back(profile_);
  const size_t firstTogether = order.size();
  order.insert(order.end(), modules_.begin(), modules_.end());

  bool everything = force;
  // One holder awaiting its first data makes the pass a full resync for every module, and the
  // stored dates are then not consulted.
  for (const auto& module : order) everything = everything || module->awaitingFirstSync();
  std::vector<bool> full(order.size(), everything);
  if (!everything) {
    for (size_t i = 0; i < order.size(); ++i) {
      Task<bool> due = isFullResyncDue(std::string(order[i]->name()), session.userKey);
      full[i] = co_await std::move(due);
    }
  }

  std::vector<ModuleOutcome> outcomes;
  if (profile_) {
    Task<std::optional<DateTime>> read =
        state_.readCursor(std::string(profile_->name()), session.userKey);
    std::optional<DateTime> cursor = co_await std::move(read);
    ensureSyncNotCancelled(isCancelled);
    // The profile exchange finishes before the others start. Its failure is kept as an outcome and
    // does not stop them.
    outcomes.push_back(co_await syncModule(profile_, session, cursor, full[0], isCancelled));
  } else {
    ensureSyncNotCancelled(isCancelled);
  }

  std::vector<std::optional<DateTime>> cursors;
  // cursors has no entry for the profile, hence the offset by firstTogether below; outcomes and
  // full line up with order.
  for (size_t i = firstTogether; i < order.size(); ++i) {
    Task<std::optional<DateTime>> read =
        state_.readCursor(std::string(order[i]->name()), session.userKey);
    cursors.push_back(co_await std::move(read));
  }

  std::vector<Task<ModuleOutcome>> exchanges;
  for (size_t i = firstTogether; i < order.size(); ++i) {
    exchanges.push_back(
        syncModule(order[i], session, cursors[i - firstTogether], full[i], isCancelled));
  }
  // syncModule turns errors into outcomes, so one failing module does not cut the others short.
  std::vector<ModuleOutcome> together = co_await whenAll(std::move(exchanges));
  for (ModuleOutcome& outcome : together) outcomes.push_back(std::move(outcome));

  // Runs even when modules have failed, since their errors are rethrown only further down.
  co_await pullRemoteNotifications();

  ensureSyncNotCancelled(isCancelled);
  const DateTime pruneTime = DateTime::now();
  std::exception_ptr pruneError;
  for (size_t i = 0; i < order.size(); ++i) {
    // Only a module that was fully resynced and succeeded is pruned and gets a new full-resync
    // date.
    if (!outcomes[i].ok || !full[i]) continue;
    bool pruned = true;
    try {
      co_await order[i]->pruneDeletedData(pruneTime);
    } catch (const OperationCancelled&) {
      throw;
    } catch (...) {
      // The first prune error is kept and the remaining modules still get their turn. The failed
      // module keeps its old date, so a resync that was due stays due.
      if (!pruneError) pruneError = std::current_exception();
      pruned = false;
    }
    if (!pruned) continue;
    // Nothing is written under an account whose session has ended.
    ensureSyncNotCancelled(isCancelled);
    Task<void> write =
        state_.writeLastFullResync(std::string(order[i]->name()), DateTime::now(), session.userKey);
    co_await std::move(write);
  }

  // Raised only now, so the cursors and dates of the modules that succeeded are already stored.
  // The first failure in order decides the error key.
  for (const ModuleOutcome& outcome : outcomes) {
    if (!outcome.ok) std::rethrow_exception(outcome.error);
  }
  if (pruneError) std::rethrow_exception(pruneError);

  // Reached only when every module and prune succeeded.
  if (notifications_) {
    co_await notifications_->syncDeviceRegistration();
    co_await notifications_->rebuildLocalTaskReminders();
  }
  for (const auto& module : order) module->passSucceeded();
  if (isCurrent(passId)) {
    failureCount_ = 0;
    backoffUntil_.reset();
    lastSyncedAt_ = DateTime::now();
  }
}

Task<bool> SyncProvider::isFullResyncDue(std::string module, std::string userKey) const {
  Task<std::optional<DateTime>> read = state_.readLastFullResync(module, userKey);
  std::optional<DateTime> last = co_await std::move(read);
  // A module without a date of its own falls back to the one recorded for all modules; with
  // neither, a full resync is due.
  if (!last) {
    Task<std::optional<DateTime>> readAll =
        state_.readLastFullResync(std::string(SyncStateRepository::kAllModules), userKey);
    last = co_await std::move(readAll);
  }
  if (!last) co_return true;
  co_return DateTime::now().difference(*last) >= kFullResyncAge;
}

Task<SyncProvider::ModuleOutcome> SyncProvider::syncModule(std::shared_ptr<SyncModuleHolder> module,
                                                           PassSession session,
                                                           std::optional<DateTime> cursor,
                                                           bool fullResync,
                                                           SyncCancellationTest isCancelled) {
  ModuleOutcome outcome;
  try {
    // Named locals: see task.h.
    SyncExchangeRequest request{session.token, cursor, fullResync, isCancelled, session.tokenType};
    Task<DateTime> exchange = module->synchronize(std::move(request));
    DateTime next = co_await std::move(exchange);
    // Checked between the exchange and the write, so a session that ended meanwhile does not get
    // its cursor moved; the old cursor stays and the changes are fetched again.
    ensureSyncNotCancelled(isCancelled);
    Task<void> write = state_.writeCursor(next, std::string(module->name()), session.userKey);
    co_await std::move(write);
    outcome.ok = true;
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

Task<void> SyncProvider::requestManualSync() {
  if (disposed_ || !passSession()) co_return;
  // A manual request during a pass joins it and neither starts the cool-down nor queues another
  // pass.
  if (isSyncing_ && activePass_) {
    SyncSignal running = *activePass_;
    co_await running;
    co_return;
  }
  if (pendingManualSync_) {
    SyncSignal pending = *pendingManualSync_;
    co_await pending;
    co_return;
  }
  if (isManualSyncCoolingDown()) co_return;
  lastManualSyncAt_ = DateTime::now();
  // A manual request overrides the back-off, but failureCount_ stays, so another failure still
  // lengthens the next wait.
  backoffUntil_.reset();
  SyncSignal done;
  pendingManualSync_ = done;
  spawn(runManualSync(done), "Manual sync");
  co_await done;
}

Task<void> SyncProvider::runManualSync(SyncSignal done) {
  co_await syncNow();
  // A sign-out may have dropped this request and a newer one taken its place, which must not be
  // cleared. The waiters of this one are released either way.
  if (pendingManualSync_ && pendingManualSync_->sameAs(done)) pendingManualSync_.reset();
  done.set();
}

}  // namespace quorvel
