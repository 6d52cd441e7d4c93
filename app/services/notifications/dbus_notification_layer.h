#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/sync_signal.h"
#include "app/services/notifications/notification_layer.h"

namespace quorvel {

// The desktop notification service over D-Bus (org.freedesktop.Notifications). The server gives
// each notification its own id: this layer keeps which server id shows which of our ids (so the
// same id replaces its notification) and what each one carries, until the server closes it.
// Clicks and activation tokens count only from the owner of the service name that showed the
// notification, and only for notifications this process showed: any peer on the bus can emit
// those signals. The bus is connected at the first notification, so a desktop without a bus or
// service costs nothing until then.
class DbusNotificationLayer final : public NotificationLayer {
 public:
  static constexpr const char* kBusName = "org.freedesktop.Notifications";
  static constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";
  static constexpr const char* kApplicationName = "Quorvel";
  static constexpr const char* kDefaultAction = "default";
  static constexpr const char* kDefaultActionLabel = "Open notification";

  // Empty: the session bus.
  explicit DbusNotificationLayer(std::string busAddress = {});
  ~DbusNotificationLayer() override;
  DbusNotificationLayer(const DbusNotificationLayer&) = delete;
  DbusNotificationLayer& operator=(const DbusNotificationLayer&) = delete;

  Task<void> initialize(ResponseCallback onResponse) override;
  Task<void> show(int32_t id, std::string title, std::optional<std::string> body,
                  std::string payload) override;

  // The notifications the server still shows (tests).
  size_t shownCount() const { return shown_.size(); }

 private:
  struct Shown {
    int32_t id = 0;
    std::string payload;
    // The unique bus name of the server that showed it.
    std::string server;
    std::string activationToken;
  };

  Task<GDBusConnection*> connection();
  void subscribe();
  void signalReceived(const char* sender, const char* member, GVariant* parameters);
  // The notification a signal names, if this process showed it through that sender.
  Shown* shownBy(const char* sender, uint32_t serverId);
  void forget(uint32_t serverId);

  std::string busAddress_;
  ResponseCallback onResponse_;
  GDBusConnection* connection_ = nullptr;
  std::optional<SyncSignal> connecting_;
  std::vector<guint> subscriptions_;
  std::map<int32_t, uint32_t> serverIds_;
  std::map<uint32_t, Shown> shown_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
