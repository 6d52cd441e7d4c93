/*
 * Guards a single recording at a time on a platform recorder and keeps an idle hold while it
 * lasts. A successful start leaves the hold in place; a failed start, the answer to a stop, a
 * cancel or destruction gives it back. Answers that touch this object first check that it still
 * exists.
 */
#include "app/ui/components/common/voice_recorder.h"

#include "app/common/debug_log.h"
#include "app/common/idle_holds.h"

namespace quorvel::ui {

// Without a recorder, start, stop and cancel return without calling back, while hasPermission
// answers false.
VoiceRecorder::VoiceRecorder(const std::shared_ptr<AudioRecorderFacade>& facade)
    : recorder_(facade ? facade->create() : nullptr) {
  if (!recorder_) return;
  recorder_->setStateListener([this, watch = alive_.watch()](RecorderState state) {
    if (!watch) return;
    state_ = state;
    if (onState) onState(state);
  });
}

VoiceRecorder::~VoiceRecorder() {
  endHold();
  // The recorder deletes the file of a recording that did not finish.
  if (recorder_) recorder_->release();
}

// Does nothing when inactive, so a stop's answer that arrives after a cancel cannot release the
// hold twice.
void VoiceRecorder::endHold() {
  if (!active_) return;
  active_ = false;
  stopping_ = false;
  IdleHolds::instance().release(this);
}

void VoiceRecorder::hasPermission(std::function<void(bool allowed)> done) {
  if (!recorder_) {
    done(false);
    return;
  }
  recorder_->hasPermission([done = std::move(done), watch = alive_.watch()](bool allowed) {
    if (watch) done(allowed);
  });
}

void VoiceRecorder::start(const std::string& path, std::function<void(AudioRecorder::Error)> done) {
  if (!recorder_ || active_) return;
  active_ = true;
  IdleHolds::instance().hold(this);
  recorder_->start(
      config(), path,
      [this, done = std::move(done), watch = alive_.watch()](AudioRecorder::Error error) {
        if (!watch) return;
        if (error) {
          debugLog("the recording could not start: " + *error);
          // Ended before the callback runs, so the callback may start another recording.
          endHold();
        }
        done(std::move(error));
      });
}

void VoiceRecorder::stop(
    std::function<void(std::optional<std::string> path, AudioRecorder::Error)> done) {
  if (!recorder_ || !active_ || stopping_) return;
  stopping_ = true;
  recorder_->stop([this, done = std::move(done), watch = alive_.watch()](
                      std::optional<std::string> path, AudioRecorder::Error error) {
    if (!watch) return;
    endHold();
    if (error) debugLog("the recording could not be finished: " + *error);
    done(std::move(path), std::move(error));
  });
}

void VoiceRecorder::cancel() {
  if (!recorder_ || !active_) return;
  endHold();
  // Captures nothing from this object, so the answer may arrive after it is gone.
  recorder_->cancel([](AudioRecorder::Error error) {
    if (error) debugLog("the recording could not be cancelled: " + *error);
  });
}

}  // namespace quorvel::ui
