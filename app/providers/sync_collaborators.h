#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sigc++/sigc++.h>

#include "app/common/async/task.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"

namespace quorvel {

// What one module exchange is given by the sync engine.
struct SyncExchangeRequest {
  std::string token;
  // None when the module never completed an exchange under this account.
  std::optional<DateTime> cursor;
  bool fullResync = false;
  SyncCancellationTest isCancelled;
  std::string tokenType;
};

// A module holder as the sync engine sees it. The entry registers one per sync module; a module
// built later joins by implementing this (or through FunctionSyncModuleHolder) without engine
// changes.
class SyncModuleHolder {
 public:
  virtual ~SyncModuleHolder() = default;

  // The module's sync name (SyncModule::name: "tasks", "notes", ...), the key of its cursor and
  // full-resync record.
  virtual std::string_view name() const = 0;
  // Runs the module's exchange and answers the new cursor. Fails with the exchange's error, or
  // OperationCancelled (SyncCancelledException among them) once `isCancelled` turned true: its
  // cancellation also closes the exchange in flight.
  virtual Task<DateTime> synchronize(SyncExchangeRequest request) = 0;
  // Purges tombstones whose retention is over; run after a successful full resync.
  virtual Task<void> pruneDeletedData(DateTime now) {
    (void)now;
    co_return;
  }
  // The holder found nothing at start while signed in and waits for the server's data: every
  // module is then fully resynced.
  virtual bool awaitingFirstSync() const { return false; }
  // The module's records changed on this device since their last exchange (never sent ones
  // among them): what a sign-out now would lose.
  virtual size_t pendingUploadCount() const { return 0; }
  // After a pass in which every module succeeded (documents: the inbox list when the server
  // delivered none).
  virtual void afterSuccessfulPass() {}
};

// A module assembled from functions, for holders whose calls carry other names.
class FunctionSyncModuleHolder final : public SyncModuleHolder {
 public:
  using Exchange = std::function<Task<DateTime>(SyncExchangeRequest)>;
  using Prune = std::function<Task<void>(DateTime)>;
  using Flag = std::function<bool()>;
  using Count = std::function<size_t()>;
  using Step = std::function<void()>;

  FunctionSyncModuleHolder(std::string name, Exchange exchange, Prune prune = {},
                           Flag awaitingFirstSync = {}, Count pendingUploads = {},
                           Step afterPass = {})
      : name_(std::move(name)),
        exchange_(std::move(exchange)),
        prune_(std::move(prune)),
        awaitingFirstSync_(std::move(awaitingFirstSync)),
        pendingUploads_(std::move(pendingUploads)),
        afterPass_(std::move(afterPass)) {}

  std::string_view name() const override { return name_; }
  Task<DateTime> synchronize(SyncExchangeRequest request) override {
    return exchange_(std::move(request));
  }
  Task<void> pruneDeletedData(DateTime now) override {
    if (prune_) return prune_(now);
    return SyncModuleHolder::pruneDeletedData(now);
  }
  bool awaitingFirstSync() const override { return awaitingFirstSync_ && awaitingFirstSync_(); }
  size_t pendingUploadCount() const override { return pendingUploads_ ? pendingUploads_() : 0; }
  void afterSuccessfulPass() override {
    if (afterPass_) afterPass_();
  }

 private:
  std::string name_;
  Exchange exchange_;
  Prune prune_;
  Flag awaitingFirstSync_;
  Count pendingUploads_;
  Step afterPass_;
};

// The exchange of a holder whose pass is synchronize(token, cursor, fullResync, isCancelled,
// tokenType).
template <typename Holder>
FunctionSyncModuleHolder::Exchange exchangeThrough(Holder& holder) {
  return [&holder](SyncExchangeRequest request) {
    return holder.synchronize(std::move(request.token), request.cursor, request.fullResync,
                              std::move(request.isCancelled), std::move(request.tokenType));
  };
}

// The session as the sync engine reads it.
class SyncSession {
 public:
  virtual ~SyncSession() = default;

  virtual bool isAuthenticated() const = 0;
  virtual std::optional<std::string> accessToken() const = 0;
  // None reads as "Bearer".
  virtual std::optional<std::string> tokenType() const = 0;
  virtual std::optional<std::string> email() const = 0;
  // Called on every change of the session; the engine disconnects when disposed.
  virtual sigc::connection listen(sigc::slot<void()> listener) = 0;
};

// The notification holder's steps around a sync pass.
class SyncNotificationSteps {
 public:
  virtual ~SyncNotificationSteps() = default;

  // Pulls the server's reminders and shared-action notices; never fails.
  virtual Task<void> syncRemoteNotifications() = 0;
  // Registers this device for push delivery where push exists; failures are caught inside.
  virtual Task<void> syncDeviceRegistration() = 0;
  // Rebuilds the schedule of local reminders from the current data.
  virtual Task<void> rebuildLocalTaskReminders() = 0;
};

// The linked-calendar import, started by the engine without waiting on every sync request.
class LinkedCalendarSync {
 public:
  virtual ~LinkedCalendarSync() = default;
  virtual Task<void> syncLinkedCalendars(bool force) = 0;
};

}  // namespace quorvel
