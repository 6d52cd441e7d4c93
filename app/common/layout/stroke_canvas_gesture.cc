/*
 * Sorts the pointer events of a canvas into strokes and scrolling, and reports them through the
 * handlers. tracked_ holds the last position of each pointer that counts, ignored_ the touches
 * held off during a pen stroke. Once a second pointer is tracked, scrolling_ stays set until both
 * sets are empty, so a finger left alone goes on scrolling instead of starting a stroke.
 */
#include "app/common/layout/stroke_canvas_gesture.h"

namespace quorvel::layout {

void StrokeCanvasGesture::down(PointerId id, StrokePointerKind kind, CanvasPosition position) {
  if (tracks(id)) return;
  // drawingKind_ keeps its value after a stroke ends, so it counts only together with drawing_.
  const bool pen = drawingKind_ == StrokePointerKind::stylus ||
                   drawingKind_ == StrokePointerKind::invertedStylus;
  if (drawing_ && pen && kind == StrokePointerKind::touch) {
    ignored_.insert(id);
    return;
  }
  tracked_[id] = position;
  if (tracked_.size() >= 2 || scrolling_) {
    if (drawing_) {
      // Cleared before the handler runs, so drawing() already answers false inside it.
      drawing_.reset();
      if (handlers_.cancel) handlers_.cancel();
    }
    scrolling_ = true;
    focal_ = focal();
    return;
  }
  drawing_ = id;
  drawingKind_ = kind;
  if (handlers_.start) handlers_.start(position);
}

void StrokeCanvasGesture::move(PointerId id, CanvasPosition position) {
  auto found = tracked_.find(id);
  if (found == tracked_.end()) return;
  found->second = position;
  if (drawing_ == id) {
    if (handlers_.update) handlers_.update(position);
    return;
  }
  if (!scrolling_) return;
  const std::optional<CanvasPosition> next = focal();
  if (focal_ && next && next->y != focal_->y && handlers_.scroll)
    handlers_.scroll(next->y - focal_->y);
  focal_ = next;
}

void StrokeCanvasGesture::up(PointerId id) {
  if (ignored_.erase(id) == 0) {
    if (tracked_.erase(id) == 0) return;
    if (drawing_ == id) {
      drawing_.reset();
      if (handlers_.end) handlers_.end();
    }
    // The average jumps when a pointer leaves, so it is taken afresh here. With pointers at y 100
    // and 200 it is 150; lifting the second leaves 100, and without this the next move would
    // report a scroll of -50.
    focal_ = focal();
  }
  resetWhenIdle();
}

void StrokeCanvasGesture::lost(PointerId id) {
  if (drawing_ == id) {
    drawing_.reset();
    if (handlers_.cancel) handlers_.cancel();
  }
  if (tracked_.erase(id) > 0) focal_ = focal();
  ignored_.erase(id);
  resetWhenIdle();
}

void StrokeCanvasGesture::loseAll() {
  if (drawing_) {
    drawing_.reset();
    if (handlers_.cancel) handlers_.cancel();
  }
  tracked_.clear();
  ignored_.clear();
  resetWhenIdle();
}

std::optional<CanvasPosition> StrokeCanvasGesture::focal() const {
  if (tracked_.empty()) return std::nullopt;
  CanvasPosition sum;
  for (const auto& [id, position] : tracked_) {
    sum.x += position.x;
    sum.y += position.y;
  }
  const double count = static_cast<double>(tracked_.size());
  return CanvasPosition{sum.x / count, sum.y / count};
}

void StrokeCanvasGesture::resetWhenIdle() {
  if (!idle()) return;
  drawing_.reset();
  drawingKind_ = StrokePointerKind::mouse;
  scrolling_ = false;
  focal_.reset();
}

}  // namespace quorvel::layout
