#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/json.h"

namespace quorvel {

// The push channels a device may register. The desktop build never enables push delivery; the
// record is part of the shared model.
enum class PushTransportType { fcm, apns, webPush };

inline constexpr std::array<PushTransportType, 3> kPushTransportTypes{
    PushTransportType::fcm, PushTransportType::apns, PushTransportType::webPush};

// "fcm", "apns", "web_push".
std::string_view pushTransportWireName(PushTransportType type);

struct PushDeviceTransport {
  PushTransportType type;
  std::string token;

  // "transport", then "token" (trimmed) only when it is not blank.
  OrderedJson toJson() const;

  friend bool operator==(const PushDeviceTransport&, const PushDeviceTransport&) = default;
};

// The body that registers this installation for push delivery.
struct PushDeviceRegistrationPayload {
  static constexpr std::string_view kLinuxPlatform = "linux";
  static constexpr std::string_view kLinuxDeviceLabel = "Quorvel on Linux";

  std::string clientId;
  std::string platform{kLinuxPlatform};
  bool isForeground = false;
  std::vector<PushDeviceTransport> transports;
  std::string deviceLabel{kLinuxDeviceLabel};
  std::optional<std::string> appVersion;

  // "client_id", "platform", "is_foreground", "device_label" (trimmed, unless blank),
  // "app_version" (trimmed, unless none or blank), "transports", in this order.
  OrderedJson toJson() const;

  friend bool operator==(const PushDeviceRegistrationPayload&,
                         const PushDeviceRegistrationPayload&) = default;
};

}  // namespace quorvel
