#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel {

enum class RecorderState { kStopped, kRecording, kPaused };

struct RecordingConfig {
  int sampleRate = 44100;
  int channels = 1;
  int bitRate = 128000;
};

class AudioRecorderFacade {
 public:
  static constexpr const char* kName = "audio_recorder";
  virtual ~AudioRecorderFacade() = default;

  using Error = std::optional<std::string>;

  virtual void hasPermission(std::function<void(bool allowed)> done) = 0;
  virtual void start(const RecordingConfig& config, const std::string& path,
                     std::function<void(Error error)> done) = 0;
  // The written file's path; none when nothing was recorded.
  virtual void stop(std::function<void(std::optional<std::string> path, Error error)> done) = 0;
  // Stops and deletes what was recorded.
  virtual void cancel(std::function<void(Error error)> done) = 0;
  virtual void setStateListener(std::function<void(RecorderState state)> listener) = 0;
  virtual void release() = 0;
};

}  // namespace quorvel
