// The recorder with the test tone as its source: from the press (start) to the record state that
// the bus watch delivers to the main loop (target under 300 ms). Each round is cancelled before
// the next.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "plugins/audio_recorder/gst_audio_recorder.h"

namespace quorvel {
namespace {

// Runs the main context until `done` holds; false after ten seconds.
template <class Done>
bool runUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

void BM_PressToRecordState(benchmark::State& state) {
  g_setenv(kAudioSourceVariable, "audiotestsrc", TRUE);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quorvel-recorder-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  auto recorder = GstAudioRecorder::make();
  // GStreamer is loaded by the permission test, before the first press.
  std::optional<bool> allowed;
  recorder->hasPermission([&](bool a) { allowed = a; });
  if (!runUntil([&] { return allowed.has_value(); }) || !*allowed) {
    state.SkipWithError("no test source");
    return;
  }
  RecorderState reported = RecorderState::kStopped;
  recorder->setStateListener([&](RecorderState s) { reported = s; });
  const std::string path = (folder / "bench.m4a").string();
  for (auto _ : state) {
    const auto pressed = std::chrono::steady_clock::now();
    recorder->start(RecordingConfig{}, path, [](AudioRecorder::Error) {});
    if (!runUntil([&] { return reported == RecorderState::kRecording; })) {
      state.SkipWithError("no record state");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count());
    bool cancelled = false;
    recorder->cancel([&](AudioRecorder::Error) { cancelled = true; });
    runUntil([&] { return cancelled && reported == RecorderState::kStopped; });
  }
  recorder->release();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PressToRecordState)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quorvel
