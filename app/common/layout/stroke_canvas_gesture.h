#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace quorvel::layout {

enum class StrokePointerKind { mouse, touch, stylus, invertedStylus };

struct CanvasPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const CanvasPosition&, const CanvasPosition&) = default;
};

// The pointers on a drawing canvas, fed with their events. One pointer draws; a second pointer
// (or a finger while scrolling) cancels the stroke and scrolls with the average of the pointers
// until every pointer is up; touches while a pen draws are ignored (palm rejection).
class StrokeCanvasGesture {
 public:
  using PointerId = std::uintptr_t;
  struct Handlers {
    std::function<void(CanvasPosition)> start;
    std::function<void(CanvasPosition)> update;
    std::function<void()> end;
    std::function<void()> cancel;
    // The vertical movement of the pointers' average since the last one.
    std::function<void(double delta)> scroll;
  };

  explicit StrokeCanvasGesture(Handlers handlers) : handlers_(std::move(handlers)) {}

  void down(PointerId id, StrokePointerKind kind, CanvasPosition position);
  void move(PointerId id, CanvasPosition position);
  // Lifted or cancelled by the device: a drawing pointer ends its stroke either way.
  void up(PointerId id);
  // Taken away by the toolkit (a grab elsewhere): a drawing pointer's stroke is cancelled.
  void lost(PointerId id);
  // Every pointer taken away at once (the canvas is shadowed by another widget's grab).
  void loseAll();

  bool drawing() const { return drawing_.has_value(); }
  bool scrolling() const { return scrolling_; }
  bool tracks(PointerId id) const { return tracked_.contains(id) || ignored_.contains(id); }
  bool idle() const { return tracked_.empty() && ignored_.empty(); }

 private:
  std::optional<CanvasPosition> focal() const;
  void resetWhenIdle();

  Handlers handlers_;
  std::map<PointerId, CanvasPosition> tracked_;
  std::set<PointerId> ignored_;
  std::optional<PointerId> drawing_;
  StrokePointerKind drawingKind_ = StrokePointerKind::mouse;
  bool scrolling_ = false;
  std::optional<CanvasPosition> focal_;
};

}  // namespace quorvel::layout
