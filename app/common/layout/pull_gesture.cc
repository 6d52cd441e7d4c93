/*
 * Turns a pull's distance into a stage, an armed action and the values for drawing a hint. The
 * step given to start holds for the whole gesture, while each hold recomputes stage and action
 * from the distance alone, so easing back disarms. release clears the state through start, ready
 * for the next pull.
 */
#include "app/common/layout/pull_gesture.h"

#include <algorithm>

namespace quorvel::layout {

void PullGesture::start(PullSyncStep step) {
  step_ = step;
  stage_ = PullStage::none;
  armed_ = PullAction::nothing;
  distance_ = 0;
}

PullStage PullGesture::hold(double distance) {
  const bool sync = step_ != PullSyncStep::unavailable;
  const PullStage stage = distance >= kFullPull && sync ? PullStage::full
                          : distance >= kShortPull      ? PullStage::shortPull
                                                        : PullStage::none;
  // While sync is unavailable, full is out of reach and shortPull arms primary: 250 then gives
  // shortPull and primary.
  armed_ = stage == PullStage::full        ? PullAction::primary
           : stage == PullStage::shortPull ? (sync ? PullAction::sync : PullAction::primary)
                                           : PullAction::nothing;
  distance_ = std::max(0.0, distance);
  const PullStage previous = stage_;
  stage_ = stage;
  return stage > previous ? stage : PullStage::none;
}

PullAction PullGesture::release() {
  const PullAction armed = armed_;
  const PullSyncStep step = step_;
  start(step);
  // A busy step still shows sync as armed during the pull, but letting go does nothing.
  if (armed == PullAction::sync && step != PullSyncStep::ready) return PullAction::nothing;
  return armed;
}

PullHint PullGesture::hint() const {
  PullHint h;
  if (distance_ <= 2) return h;
  const double t = std::clamp(distance_ / kShortPull, 0.0, 1.0);
  h.shown = true;
  h.opacity = t;
  h.lift = 16 * (1 - t);
  h.contentAlpha = 0.45 + 0.55 * t;
  return h;
}

}  // namespace quorvel::layout
