/*
 * Checks the JSON body that registers a device for push messages: the order of its keys, the
 * trimming of values and the omission of blank ones. One payload is changed step by step, so later
 * checks build on the earlier settings.
 */
#include "app/models/push_device_registration.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

TEST(PushDeviceRegistrationTest, BodyKeepsKeyOrderAndLeavesOutBlanks) {
  PushDeviceRegistrationPayload payload;
  payload.clientId = "client-1";
  payload.isForeground = true;
  payload.transports = {{PushTransportType::webPush, "  tok  "},
                        {PushTransportType::fcm, " \t "},
                        {PushTransportType::apns, "a"}};
  // Comparing the dumped text fixes the key order too. The blank token drops only its own key and
  // keeps the transport entry.
  EXPECT_EQ(
      payload.toJson().dump(),
      R"({"client_id":"client-1","platform":"linux","is_foreground":true,)"
      R"("device_label":"Quorvel on Linux","transports":[{"transport":"web_push","token":"tok"},)"
      R"({"transport":"fcm"},{"transport":"apns","token":"a"}]})");

  payload.appVersion = " 1.4.2 ";
  // A label that was never set gives the default seen above, while a blank one removes the key.
  payload.deviceLabel = "  ";
  // An empty list is still written as [], unlike a blank string.
  payload.transports.clear();
  EXPECT_EQ(payload.toJson().dump(),
            R"({"client_id":"client-1","platform":"linux","is_foreground":true,)"
            R"("app_version":"1.4.2","transports":[]})");
  payload.appVersion = "   ";
  EXPECT_FALSE(payload.toJson().contains("app_version"));
}

}  // namespace
}  // namespace quorvel::testing
