/*
 * Keeps notifications in a list instead of showing them, and plays the user's response through the
 * callback handed over at initialization. Two flags make either step fail on demand.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/notifications/notification_layer.h"

namespace quorvel::testing {

// Records what would reach the desktop and lets a test click.
class FakeNotificationLayer final : public NotificationLayer {
 public:
  struct Shown {
    int32_t id;
    std::string title;
    std::optional<std::string> body;
    std::string payload;
  };

  Task<void> initialize(ResponseCallback onResponse) override {
    ++initializeCalls;
    // The attempt is already counted here, but the callback is not stored, so after a failed first
    // initialization responses go nowhere.
    if (failInitialize) throw std::runtime_error("no notification service");
    onResponse_ = std::move(onResponse);
    co_return;
  }
  Task<void> show(int32_t id, std::string title, std::optional<std::string> body,
                  std::string payload) override {
    // Nothing is added to `shown` when this fails.
    if (failShow) throw std::runtime_error("the notification service went away");
    shown.push_back({id, std::move(title), std::move(body), std::move(payload)});
    co_return;
  }

  void respond(NotificationResponse response) {
    // A response that comes before initialization is dropped silently.
    if (onResponse_) onResponse_(std::move(response));
  }
  void click(std::string payload, std::string activationToken = {}) {
    respond({std::nullopt, std::move(payload), std::move(activationToken)});
  }

  std::vector<Shown> shown;
  int initializeCalls = 0;
  bool failInitialize = false;
  bool failShow = false;

 private:
  ResponseCallback onResponse_;
};

}  // namespace quorvel::testing
