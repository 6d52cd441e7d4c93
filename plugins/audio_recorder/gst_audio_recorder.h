#pragma once

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <string>

#include "toolkit/facades/audio_recorder_facade.h"

namespace quorvel {

// The environment variable that swaps the capture device for a test tone ("audiotestsrc"; any
// other value is ignored). Tests and journeys only: this machine may have no microphone.
inline constexpr const char* kAudioSourceVariable = "QUORVEL_AUDIO_SOURCE";

// Records with GStreamer: capture source, audioconvert, audioresample, AAC-LC (voaacenc, else
// avenc_aac), mp4mux, file. Pipeline messages reach the main loop through the bus watch; stop
// sends EOS and answers once the muxer has written the end of the file. Main thread only.
class GstAudioRecorder : public AudioRecorder,
                         public std::enable_shared_from_this<GstAudioRecorder> {
 public:
  // GStreamer is loaded by the first permission test (on its worker) or start.
  static std::shared_ptr<GstAudioRecorder> make();
  ~GstAudioRecorder() override;

  void hasPermission(std::function<void(bool allowed)> done) override;
  void start(const RecordingConfig& config, const std::string& path,
             std::function<void(Error error)> done) override;
  void stop(std::function<void(std::optional<std::string> path, Error error)> done) override;
  void cancel(std::function<void(Error error)> done) override;
  void setStateListener(std::function<void(RecorderState state)> listener) override;
  void release() override;

  // How long stop waits for the muxer before it gives up on the file.
  static constexpr unsigned kFinishTimeoutMs = 10000;

 private:
  GstAudioRecorder() = default;
  bool onBusMessage(GstMessage* message);
  void report(RecorderState state);
  // Stops the pipeline and forgets it; the file is deleted unless `keepFile`.
  void tearDown(bool keepFile);
  void finish(std::optional<std::string> path, Error error);
  // Runs `fn` from the main loop while this recorder lives and is not released.
  void later(std::function<void()> fn);

  GstElement* pipeline_ = nullptr;
  guint busWatch_ = 0;
  guint finishTimeout_ = 0;
  std::string path_;
  // Set from the streaming thread when the encoder gave its first buffer.
  std::shared_ptr<std::atomic<bool>> encoded_;
  std::function<void(std::optional<std::string>, Error)> stopDone_;
  std::function<void(RecorderState)> listener_;
  RecorderState state_ = RecorderState::kStopped;
  bool released_ = false;
};

// The facade the plugin registers: a new GStreamer recorder per call.
class GstAudioRecorderFacade : public AudioRecorderFacade {
 public:
  std::shared_ptr<AudioRecorder> create() override { return GstAudioRecorder::make(); }
};

}  // namespace quorvel
