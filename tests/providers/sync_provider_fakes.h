/*
 * Stands in for what a sync provider works with: the session, the modules, the notification steps
 * and the linked calendars. Modules and notification steps write to an event log through a raw
 * pointer, so a test can share one log among them and compare the order of what ran; the log must
 * outlive them. The session announces its changes through a signal. A module's public fields set
 * how its exchanges behave or record what was asked of it.
 */
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/common/async/delay.h"
#include "app/common/async/task.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/providers/sync_collaborators.h"

namespace quorvel::testing {

using namespace std::chrono_literals;

// What happened, in order: "tasks+" when an exchange starts, "tasks-" when it answers, "tasks!"
// when it fails, "prune:tasks", "remote", "register", "rebuild".
using EventLog = std::vector<std::string>;

class FakeSession final : public SyncSession {
 public:
  void signIn(std::string email, std::string token) {
    authenticated_ = true;
    email_ = std::move(email);
    token_ = std::move(token);
    // Emitted last, so that a listener reading the session sees the new state.
    changed_.emit();
  }
  void signOut() {
    authenticated_ = false;
    email_.reset();
    token_.reset();
    changed_.emit();
  }

  bool isAuthenticated() const override { return authenticated_; }
  std::optional<std::string> accessToken() const override { return token_; }
  std::optional<std::string> tokenType() const override { return std::nullopt; }
  std::optional<std::string> email() const override { return email_; }
  sigc::connection listen(sigc::slot<void()> listener) override {
    return changed_.connect(std::move(listener));
  }

 private:
  bool authenticated_ = false;
  std::optional<std::string> email_;
  std::optional<std::string> token_;
  sigc::signal<void()> changed_;
};

// A module standing in for a holder and its server: each exchange takes `duration` of virtual
// time, checks for cancellation like a real module and answers the current time as the cursor.
class ScriptedModule final : public SyncModuleHolder {
 public:
  ScriptedModule(std::string name, EventLog* log) : name_(std::move(name)), log_(log) {}

  std::string_view name() const override { return name_; }

  Task<DateTime> synchronize(SyncExchangeRequest request) override {
    calls.push_back(request);
    log_->push_back(name_ + "+");
    maxRunning = std::max(maxRunning, ++running);
    // Taken before the wait: the failure belongs to this exchange, and one set during the wait
    // goes to the next.
    std::exception_ptr failure = std::exchange(nextFailure, nullptr);
    co_await delay(duration);
    // Counted down before anything below can throw, so failed and cancelled exchanges do not stay
    // counted as running.
    --running;
    if (failure) {
      log_->push_back(name_ + "!");
      std::rethrow_exception(failure);
    }
    // A cancelled exchange throws here and leaves neither "-" nor "!" after its "+" in the log.
    ensureSyncNotCancelled(request.isCancelled);
    log_->push_back(name_ + "-");
    co_return DateTime::now();
  }

  Task<void> pruneDeletedData(DateTime now) override {
    log_->push_back("prune:" + name_);
    prunedAt.push_back(now);
    // Unlike nextFailure this one stays set and fails each prune until cleared; the log entry and
    // the time are recorded first.
    if (pruneFailure) std::rethrow_exception(pruneFailure);
    co_return;
  }

  bool awaitingFirstSync() const override { return awaiting; }
  size_t pendingUploadCount() const override { return pending; }
  void afterSuccessfulPass() override { log_->push_back("after:" + name_); }

  std::chrono::microseconds duration = 1s;
  std::exception_ptr nextFailure;  // for the next exchange only
  std::exception_ptr pruneFailure;
  bool awaiting = false;
  size_t pending = 0;
  std::vector<SyncExchangeRequest> calls;
  std::vector<DateTime> prunedAt;
  int running = 0;
  // The highest number of exchanges running at once; above 1 means that some overlapped.
  int maxRunning = 0;

 private:
  std::string name_;
  EventLog* log_;
};

class FakeNotifications final : public SyncNotificationSteps {
 public:
  explicit FakeNotifications(EventLog* log) : log_(log) {}
  Task<void> syncRemoteNotifications() override {
    log_->push_back("remote");
    co_return;
  }
  Task<void> syncDeviceRegistration() override {
    log_->push_back("register");
    co_return;
  }
  Task<void> rebuildLocalTaskReminders() override {
    log_->push_back("rebuild");
    co_return;
  }

 private:
  EventLog* log_;
};

class FakeLinkedCalendars final : public LinkedCalendarSync {
 public:
  Task<void> syncLinkedCalendars(bool force) override {
    // Keeps the flag of each call in order; this fake writes to no event log.
    forced.push_back(force);
    co_return;
  }
  std::vector<bool> forced;
};

}  // namespace quorvel::testing
