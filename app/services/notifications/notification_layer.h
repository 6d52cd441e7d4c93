#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/common/async/task.h"

namespace quorvel {

// What the user did with a notification this process showed.
struct NotificationResponse {
  // None for a click on the notification itself (its default action).
  std::optional<std::string> actionId;
  std::optional<std::string> payload;
  // The desktop's token for bringing a window forward on this click; empty when it gave none.
  std::string activationToken;
};

// The desktop's notification service as the notification service uses it.
class NotificationLayer {
 public:
  using ResponseCallback = std::function<void(NotificationResponse)>;

  virtual ~NotificationLayer() = default;

  // Takes the callback of the user's responses; only the first call counts. Fails when the
  // layer cannot work at all.
  virtual Task<void> initialize(ResponseCallback onResponse) = 0;
  // Shows a notification, replacing the one shown earlier under the same id. The body is plain
  // text; none shows no body. Fails with the desktop service's error.
  virtual Task<void> show(int32_t id, std::string title, std::optional<std::string> body,
                          std::string payload) = 0;
};

}  // namespace quorvel
