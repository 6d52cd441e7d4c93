#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/facades/audio_recorder_facade.h"

namespace quorvel::testing {

// A recorder without a device: start writes a few bytes to the path and reports the record
// state, stop reports stop and answers the path, cancel and an unfinished release delete the file.
// Answers come at once, unless `holdStop`: then a stop answers at `finishStop`, as a file still
// being written does.
class FakeAudioRecorder : public AudioRecorder {
 public:
  bool permitted = true;
  bool holdStop = false;
  std::vector<std::string> started;
  bool released = false;

  void hasPermission(std::function<void(bool)> done) override { done(permitted); }
  void start(const RecordingConfig&, const std::string& path,
             std::function<void(Error)> done) override {
    std::ofstream(path, std::ios::binary) << "recorded";
    started.push_back(path);
    recording_ = true;
    done(std::nullopt);
    if (listener_) listener_(RecorderState::kRecording);
  }
  void stop(std::function<void(std::optional<std::string>, Error)> done) override {
    if (holdStop && recording_) {
      heldStop_ = std::move(done);
      return;
    }
    const bool was = recording_;
    recording_ = false;
    if (listener_) listener_(RecorderState::kStopped);
    done(was ? std::optional<std::string>(started.back()) : std::nullopt, std::nullopt);
  }
  void cancel(std::function<void(Error)> done) override {
    dropUnfinished();
    if (listener_) listener_(RecorderState::kStopped);
    done(std::nullopt);
  }
  void setStateListener(std::function<void(RecorderState)> listener) override {
    listener_ = std::move(listener);
  }
  void release() override {
    released = true;
    listener_ = nullptr;
    heldStop_ = nullptr;
    dropUnfinished();
  }
  bool recording() const { return recording_; }
  bool stopHeld() const { return static_cast<bool>(heldStop_); }
  // The held stop's answer: the file is complete.
  void finishStop() {
    auto done = std::move(heldStop_);
    heldStop_ = nullptr;
    recording_ = false;
    if (listener_) listener_(RecorderState::kStopped);
    if (done) done(started.back(), std::nullopt);
  }

 private:
  void dropUnfinished() {
    if (recording_) std::filesystem::remove(started.back());
    recording_ = false;
  }
  bool recording_ = false;
  std::function<void(RecorderState)> listener_;
  std::function<void(std::optional<std::string>, Error)> heldStop_;
};

class FakeAudioRecorderFacade : public AudioRecorderFacade {
 public:
  // Whether the next recorders find a capture device.
  bool permitted = true;
  std::vector<std::shared_ptr<FakeAudioRecorder>> made;

  std::shared_ptr<AudioRecorder> create() override {
    auto recorder = std::make_shared<FakeAudioRecorder>();
    recorder->permitted = permitted;
    made.push_back(recorder);
    return recorder;
  }
  FakeAudioRecorder& last() { return *made.back(); }
};

}  // namespace quorvel::testing
