/*
 * Copies each build macro into a function-local static on first call, so the returned references
 * stay valid.
 */
#include "app/defines/app_version.h"

namespace quorvel {

const std::string& appVersion() {
  static const std::string version = QUORVEL_VERSION;
  return version;
}

const std::string& appBuildNumber() {
  static const std::string number = QUORVEL_BUILD_NUMBER;
  return number;
}

}  // namespace quorvel
