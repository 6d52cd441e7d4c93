/*
 * Stateless geometry and gesture decisions, computed from the arguments alone.
 */
#include "app/defines/layout_rules.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

bool isCompactLayout(double windowWidth, double breakpoint) {
  if (std::isnan(windowWidth) || std::isnan(breakpoint)) return false;
  return windowWidth < breakpoint;
}

double topBarOverlapOf(double overlap, double barTop, double elementTop, bool laidOut) {
  if (!laidOut) return 0;
  const double d = elementTop - barTop;
  // With an overlap of 80, a bar at 0 and an element at 30, 50 is covered. The inner max keeps the
  // upper bound from dropping below 0, which std::clamp does not allow.
  return std::clamp(overlap - d, 0.0, std::max(overlap, 0.0));
}

ContentSwipe resolveContentSwipe(double endX, double startX, bool avoidEdges, double windowWidth,
                                 double edgeInset, double velocity) {
  const double margin = avoidEdges ? std::max(edgeInset, 24.0) : 0.0;
  // A drag starting exactly on the margin is rejected too.
  if (startX <= margin || startX >= windowWidth - margin) return ContentSwipe::none;
  const double distance = endX - startX;
  if (distance == 0 || std::abs(distance) < 48) return ContentSwipe::none;
  if (velocity == 0 || std::abs(velocity) < 365) return ContentSwipe::none;
  // A flick back against the overall movement does not count as a swipe.
  if ((distance > 0) != (velocity > 0)) return ContentSwipe::none;
  return velocity > 0 ? ContentSwipe::rightward : ContentSwipe::leftward;
}

bool acceptsLeftwardDrag(double accumulatedDx, double slop) {
  if (accumulatedDx >= 0) return false;
  return std::abs(accumulatedDx) > slop;
}

}  // namespace quorvel
