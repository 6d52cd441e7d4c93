#pragma once

namespace quorvel {

// Layout rules of the module pages, in logical pixels.
inline constexpr double appTopBarHeight = 56;

// Compact below the breakpoint; NaN on either side is not compact.
bool isCompactLayout(double windowWidth, double breakpoint);

// The module bar keeps the bottom system inset free below its tabs.
inline double moduleBarBottomPadding(double bottomSystemInset) { return bottomSystemInset; }
inline double moduleAddButtonBottom(double bottomSystemInset) {
  return moduleBarBottomPadding(bottomSystemInset) + 68;
}
inline double moduleListBottomPadding(double bottomSystemInset) {
  return moduleBarBottomPadding(bottomSystemInset) + 140;
}

// How much of a top bar `overlap` high (whose box starts at `barTop`) covers an element starting at
// `elementTop`, both in window coordinates; 0 while either is not laid out.
double topBarOverlapOf(double overlap, double barTop, double elementTop, bool laidOut = true);

enum class ContentSwipe { none, rightward, leftward };

// The outcome of a finished horizontal drag over the content.
ContentSwipe resolveContentSwipe(double endX, double startX, bool avoidEdges, double windowWidth,
                                 double edgeInset, double velocity);

// A leftward-only drag is accepted once it has moved left beyond the slop.
bool acceptsLeftwardDrag(double accumulatedDx, double slop);

}  // namespace quorvel
