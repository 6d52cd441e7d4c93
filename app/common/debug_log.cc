/*
 * Writes prefixed debug lines to a replaceable sink or standard error, with one mutex guarding
 * both functions.
 */
#include "app/common/debug_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quorvel {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DebugLogSink& sink() {
  static DebugLogSink value;
  return value;
}

}  // namespace

void debugLog(std::string_view message) {
  std::string line = "Quorvel: ";
  line.append(message);
  // Held while the sink runs, so a sink must not call debugLog or setDebugLogSink itself.
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

DebugLogSink setDebugLogSink(DebugLogSink next) {
  std::lock_guard lock(sinkMutex());
  DebugLogSink previous = std::move(sink());
  sink() = std::move(next);
  return previous;
}

}  // namespace quorvel
