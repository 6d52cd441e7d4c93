#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

enum class RecorderState { kStopped, kRecording, kPaused };

// AAC-LC into an MP4 file; no gain control, echo cancellation or noise suppression.
struct RecordingConfig {
  int sampleRate = 44100;
  int channels = 2;
  int bitRate = 128000;
};

// One recorder: one recording at a time. Every answer and state change arrives later from the
// main loop, never inside the call that caused it.
class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;

  using Error = std::optional<std::string>;

  // True when a capture device is present (the desktop has no permission of its own).
  virtual void hasPermission(std::function<void(bool allowed)> done) = 0;
  virtual void start(const RecordingConfig& config, const std::string& path,
                     std::function<void(Error error)> done) = 0;
  // Answers once the file is complete: its path, or none when nothing was recorded (the file is
  // then deleted).
  virtual void stop(std::function<void(std::optional<std::string> path, Error error)> done) = 0;
  // Stops and deletes what was recorded.
  virtual void cancel(std::function<void(Error error)> done) = 0;
  virtual void setStateListener(std::function<void(RecorderState state)> listener) = 0;
  // Ends an unfinished recording and deletes its file; pending answers are dropped.
  virtual void release() = 0;
};

class AudioRecorderFacade {
 public:
  static constexpr const char* kName = "audio_recorder";
  virtual ~AudioRecorderFacade() = default;

  virtual std::shared_ptr<AudioRecorder> create() = 0;
};

}  // namespace quorvel
