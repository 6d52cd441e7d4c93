/*
 * Turns a device's push registration into the JSON sent to the backend, nesting one object per
 * transport and leaving out optional texts that are blank.
 */
#include "app/models/push_device_registration.h"

#include "app/common/text/unicode_text.h"

namespace quorvel {

std::string_view pushTransportWireName(PushTransportType type) {
  switch (type) {
    case PushTransportType::fcm:
      return "fcm";
    case PushTransportType::apns:
      return "apns";
    case PushTransportType::webPush:
      return "web_push";
  }
  // Reached only by a value outside the enumerators, as the switch returns for each of them.
  return "fcm";
}

OrderedJson PushDeviceTransport::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["transport"] = std::string(pushTransportWireName(type));
  // A blank token drops only the key; the transport itself stays in the list.
  if (std::string_view trimmed = trimUnicode(token); !trimmed.empty()) {
    json["token"] = std::string(trimmed);
  }
  return json;
}

OrderedJson PushDeviceRegistrationPayload::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["client_id"] = clientId;
  json["platform"] = platform;
  json["is_foreground"] = isForeground;
  if (std::string_view label = trimUnicode(deviceLabel); !label.empty()) {
    json["device_label"] = std::string(label);
  }
  if (appVersion) {
    if (std::string_view version = trimUnicode(*appVersion); !version.empty()) {
      json["app_version"] = std::string(version);
    }
  }
  OrderedJson list = OrderedJson::array();
  for (const PushDeviceTransport& transport : transports) list.push_back(transport.toJson());
  // Written even when empty, so the key is present in every payload, unlike the label and version.
  json["transports"] = std::move(list);
  return json;
}

}  // namespace quorvel
