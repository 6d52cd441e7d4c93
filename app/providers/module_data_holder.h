#pragma once

#include "app/common/async/task.h"

namespace quorvel {

class AppSettingsProvider;

// What start-up and the local-state service need of a holder of module data: the five modules
// (tasks, notes, documents, events, scratchpad) and the link and template holders. A module's
// holder implements it and joins AppHolders::dataModules() in module-bar order, links and
// templates after the five.
class ModuleDataHolder {
 public:
  virtual ~ModuleDataHolder() = default;

  struct InitOptions {
    // Fill an empty store with the default list or page (guests and signed-out users).
    bool createDefaults = true;
    // Events only: finish a calendar link begun before a restart.
    bool completePendingCalendarLink = true;
  };

  // Opens the boxes and loads the data; failures propagate.
  virtual Task<void> initLocalData(InitOptions options) = 0;
  // Empties the boxes, resets the state and view preferences and notifies.
  virtual Task<void> clearLocalData() = 0;
  // At least one record a user would miss after a replacement (see the sign-in warning).
  virtual bool hasMeaningfulLocalData() const { return false; }
  // Links and templates keep their open, emptied boxes after a replacement.
  virtual bool reinitializedAfterReplacement() const { return true; }
  // After a successful load: settings that shape the module's view (events: the default view).
  virtual void applySettings(const AppSettingsProvider&) {}
  // Started without waiting once a signed-in session is in place (events: linked calendars).
  virtual void startSignedInWork() {}
  // Started without waiting when start-up has finished (events: a calendar link begun before a
  // restart).
  virtual void startupFinished() {}
  // A session without an account began at the sign-in screen: data awaited from a server will
  // not come (documents: the default list; scratchpad: the default page).
  virtual void guestSessionStarted() {}
};

// The sync engine as start-up and the sign-in seeding drive it.
class SyncGate {
 public:
  virtual ~SyncGate() = default;
  // Stops treating the modules as ready, cancels a running pass and waits for it to end.
  virtual Task<void> beginSessionSeed() = 0;
  // From now on passes may run; with `triggerSync` and signed in, one starts at once.
  virtual void markModulesReady(bool triggerSync) = 0;
  virtual Task<void> fullResyncNow() = 0;
  // Completes once no pass runs, cancelled ones included.
  virtual Task<void> awaitIdle() { co_return; }
};

}  // namespace quorvel
