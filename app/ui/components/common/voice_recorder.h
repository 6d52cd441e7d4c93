#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/components/common/alive_token.h"
#include "toolkit/facades/audio_recorder_facade.h"

namespace quorvel::ui {

// A platform recorder as the recording dialogs use it: the idle hold lives from the start until
// the stop's answer or a cancel, and going away ends an unfinished recording and deletes its
// file. Answers never arrive after it is gone.
class VoiceRecorder {
 public:
  // The configuration of every recording: AAC-LC, 128 kbit/s, 44.1 kHz, stereo.
  static RecordingConfig config() { return RecordingConfig{}; }

  // Without a facade (no native plugin) nothing is permitted.
  explicit VoiceRecorder(const std::shared_ptr<AudioRecorderFacade>& facade);
  ~VoiceRecorder();
  VoiceRecorder(const VoiceRecorder&) = delete;
  VoiceRecorder& operator=(const VoiceRecorder&) = delete;

  void hasPermission(std::function<void(bool allowed)> done);
  void start(const std::string& path, std::function<void(AudioRecorder::Error)> done);
  void stop(std::function<void(std::optional<std::string> path, AudioRecorder::Error)> done);
  // Ends the recording and deletes its file.
  void cancel();
  // From the start until the stop's answer or a cancel.
  bool active() const { return active_; }
  bool stopping() const { return stopping_; }
  RecorderState state() const { return state_; }
  // State changes as the recorder reports them.
  std::function<void(RecorderState)> onState;

 private:
  void endHold();

  std::shared_ptr<AudioRecorder> recorder_;
  RecorderState state_ = RecorderState::kStopped;
  bool active_ = false;
  bool stopping_ = false;
  AliveToken alive_;
};

}  // namespace quorvel::ui
