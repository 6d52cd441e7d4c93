#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/common/async/cancellation.h"
#include "app/common/async/sync_signal.h"
#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/common/state/change_notifier.h"
#include "app/common/time/date_time.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/sync_state_repository.h"

namespace quorvel {

class AppSettingsProvider;

// What the engine is built with. Only the session is required; absent parts are skipped.
struct SyncProviderDependencies {
  std::shared_ptr<SyncSession> session;
  // The last selected module decides whether the linked-calendar import is forced.
  AppSettingsProvider* settings = nullptr;
  // Exchanged alone at the start of every pass ("profile").
  std::shared_ptr<SyncModuleHolder> profile;
  // Exchanged together after the profile; their order is the pass order.
  std::vector<std::shared_ptr<SyncModuleHolder>> modules;
  std::shared_ptr<SyncNotificationSteps> notifications;
  std::shared_ptr<LinkedCalendarSync> linkedCalendars;
  // Where cursors and full-resync records live; null: the process-wide preference store.
  std::shared_ptr<PreferenceStore> preferences;
};

// Decides when the modules exchange their data with the server and runs those exchanges as
// passes: on a 30-second timer while signed in, on resume, on request, after start-up and after
// sign-in. At most one pass runs at a time with at most one replay queued behind it; failures back
// off 15 to 240 seconds; a change of session cancels a running pass. UI thread only. It lives for
// the process: a pass in flight refers to it.
class SyncProvider : public ChangeNotifier {
 public:
  static constexpr std::chrono::seconds kTimerPeriod{30};
  static constexpr std::chrono::hours kFullResyncAge{12};
  static constexpr std::chrono::seconds kManualCoolDown{15};

  // Listens to the session and runs the session watch once.
  explicit SyncProvider(SyncProviderDependencies dependencies);
  ~SyncProvider() override;

  // Joins the pass order after the modules given so far; takes effect from the next pass.
  void addModule(std::shared_ptr<SyncModuleHolder> module);

  bool isSyncing() const { return isSyncing_; }
  const std::optional<std::string>& lastErrorKey() const { return lastErrorKey_; }
  const std::optional<DateTime>& lastSyncedAt() const { return lastSyncedAt_; }
  bool modulesReady() const { return modulesReady_; }
  int failureCount() const { return failureCount_; }
  const std::optional<DateTime>& backoffUntil() const { return backoffUntil_; }
  uint64_t sessionGeneration() const { return sessionGeneration_; }

  // Completes when the pass that this call ran or joined has ended; never fails.
  Task<void> syncNow(bool forceFullResync = false);
  Task<void> fullResyncNow() { return syncNow(true); }
  // A pass asked for by the user: overrides the back-off, at most one per 15 seconds. Completes
  // when that pass ends, or at once when nothing runs.
  Task<void> requestManualSync();
  // The bootstrap releases the engine (and starts a pass when signed in); the sign-in seeding
  // releases it with `triggerSync` false and then awaits fullResyncNow.
  void markModulesReady(bool triggerSync = true);
  // Sign-in seeding: holds the engine, cancels a running pass, and completes once that pass has
  // ended, so the seeding never overlaps rows of the old session.
  [[nodiscard]] Task<void> beginSessionSeed();
  // Completes once no pass runs, cancelled ones included. The sign-out wipe awaits it after the
  // sign-out, so a cancelled pass writes nothing after the wipe.
  Task<void> awaitIdle();

  // The records of the profile and of every module that changed on this device since their last
  // exchange: what signing out now would throw away. Read from the stores at each call.
  size_t pendingUploadCount() const;

  bool isManualSyncCoolingDown() const;
  bool canSyncByHand() const;
  // The application came back to the foreground.
  void onAppResumed();
  // Stops the timer and stops listening to the session.
  void dispose();

  // The back-off after `failureCount` failed passes in a row.
  static std::chrono::seconds backoffFor(int failureCount);
  // The error key a failed pass shows.
  static std::string syncErrorKey(std::exception_ptr error);

 private:
  struct PassSession {
    std::string token;
    std::string userKey;
    std::string tokenType;
  };
  struct ModuleOutcome {
    bool ok = false;
    std::exception_ptr error;
  };

  void watchSession();
  // A change of session: passes of the old one stop, their exchanges in flight closed at once.
  void raiseSessionGeneration();
  std::optional<PassSession> passSession() const;
  void startLinkedCalendarPass();
  Task<void> pullRemoteNotifications();
  SyncSignal beginPass(bool force, PassSession session);
  Task<void> runPass(uint64_t passId, bool force, PassSession session, uint64_t generation,
                     CancellationToken cancellation, std::optional<SyncSignal> previous,
                     SyncSignal done);
  Task<void> guardedSteps(uint64_t passId, bool force, PassSession session,
                          SyncCancellationTest isCancelled);
  Task<bool> isFullResyncDue(std::string module, std::string userKey) const;
  Task<ModuleOutcome> syncModule(std::shared_ptr<SyncModuleHolder> module, PassSession session,
                                 std::optional<DateTime> cursor, bool fullResync,
                                 SyncCancellationTest isCancelled);
  Task<void> runManualSync(SyncSignal done);
  bool isCurrent(uint64_t passId) const { return passId != 0 && currentPassId_ == passId; }

  std::shared_ptr<SyncSession> session_;
  AppSettingsProvider* settings_ = nullptr;
  std::shared_ptr<SyncModuleHolder> profile_;
  std::vector<std::shared_ptr<SyncModuleHolder>> modules_;
  std::shared_ptr<SyncNotificationSteps> notifications_;
  std::shared_ptr<LinkedCalendarSync> linkedCalendars_;
  SyncStateRepository state_;
  sigc::connection sessionConnection_;
  bool disposed_ = false;

  bool isSyncing_ = false;
  bool syncQueued_ = false;
  bool queuedForceFullResync_ = false;
  bool modulesReady_ = false;
  int failureCount_ = 0;
  uint64_t sessionGeneration_ = 0;
  // Cancelled when the generation moves on; the passes of this generation hold it.
  CancellationToken generationCancellation_;
  std::optional<std::string> currentToken_;
  std::optional<DateTime> lastSyncedAt_;
  std::optional<DateTime> lastManualSyncAt_;
  std::optional<DateTime> backoffUntil_;
  std::optional<std::string> lastErrorKey_;
  std::optional<SyncSignal> activePass_;
  std::optional<SyncSignal> pendingManualSync_;
  Timer timer_;

  // The pass that isSyncing, activePass and the replay belong to; 0 when none. A pass that a
  // sign-out left behind keeps running until its next cancellation check but is no longer current.
  uint64_t currentPassId_ = 0;
  uint64_t nextPassId_ = 1;
  // The end of the pass begun last, current or not; the next pass starts only after it.
  std::optional<SyncSignal> lastPassEnd_;
};

}  // namespace quorvel
