#pragma once

#include <functional>
#include <string_view>

namespace quorvel {

// Writes one debug line "Quorvel: <message>" to standard error. Never pass tokens, signed URLs,
// PINs or feed addresses.
void debugLog(std::string_view message);

// Tests capture the lines; returns the previous sink. An empty sink restores standard error.
using DebugLogSink = std::function<void(std::string_view line)>;
DebugLogSink setDebugLogSink(DebugLogSink sink);

}  // namespace quorvel
