#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/common/time/time_zone.h"

namespace quorvel::testing {

// Puts the device into a named time zone for one scope and back to detection afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const std::string& zone) { EXPECT_TRUE(setDeviceTimeZoneForTesting(zone)); }
  ~ZoneGuard() { setDeviceTimeZoneForTesting(""); }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;
};

}  // namespace quorvel::testing
