#pragma once

namespace quorvel::layout {

// What pulling a page down past its top arms: a short pull a manual sync (when sync is
// possible), a long one the page's primary action (search).
enum class PullStage { none, shortPull, full };
enum class PullAction { nothing, primary, sync };
enum class PullSyncStep { unavailable, ready, busy };

inline constexpr double kShortPull = 110;
inline constexpr double kFullPull = 220;

struct PullHint {
  bool shown = false;
  double opacity = 0;       // t
  double lift = 0;          // px above its resting place
  double contentAlpha = 0;  // of icon and label
};

// One pull gesture: `start`, then `hold` with each new distance, then `release`, which answers the
// armed action and starts over.
class PullGesture {
 public:
  void start(PullSyncStep step);
  // Returns the stage reached when it is deeper than before (for a haptic tick), else none.
  PullStage hold(double distance);
  // The action to run: a sync only when the step was ready.
  PullAction release();

  double distance() const { return distance_; }
  PullStage stage() const { return stage_; }
  PullAction armed() const { return armed_; }
  PullSyncStep syncStep() const { return step_; }
  PullHint hint() const;

 private:
  PullSyncStep step_ = PullSyncStep::unavailable;
  PullStage stage_ = PullStage::none;
  PullAction armed_ = PullAction::nothing;
  double distance_ = 0;
};

}  // namespace quorvel::layout
