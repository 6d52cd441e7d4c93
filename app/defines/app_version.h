#pragma once

#include <string>

namespace quorvel {

// The version and build number this build was configured with.
const std::string& appVersion();
const std::string& appBuildNumber();

}  // namespace quorvel
