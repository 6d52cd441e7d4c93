#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/scratchpad.h"
#include "app/services/handwriting/handwriting_recognition_service.h"

namespace quorvel {

// Stroke geometry in normalised units: a point's x and y are fractions of the canvas width and
// height, so 0.035 is 3.5 % of the canvas along each axis. Widths are logical pixels of whatever
// canvas the strokes are painted on, never scaled.

// A stroke list that is shared, never changed: the same object means the same strokes.
using ScratchpadStrokeList = std::shared_ptr<const std::vector<ScratchpadStroke>>;

inline constexpr double kStrokeHitTolerance = 0.035;
inline constexpr int kStrokeRasterWidth = 2000;
inline constexpr int kStrokeRasterHeight = 1333;

double distanceToSegment(double ax, double ay, double bx, double by, double px, double py);
// Within the tolerance (not above it) of the stroke's point or of one of its segments.
bool strokeTouchesPoint(const ScratchpadStroke& stroke, double x, double y);
// The strokes that do not touch the point, in order; strokes are removed whole, never split.
std::vector<ScratchpadStroke> eraseStrokesAt(std::span<const ScratchpadStroke> strokes, double x,
                                             double y);
// While a stroke is drawn: the strokes (the same list when no point is down yet), else a new list
// ending with the live stroke, id "preview".
ScratchpadStrokeList buildPreviewStrokes(const std::vector<ScratchpadPoint>& current,
                                         int64_t colorValue, const ScratchpadStrokeList& strokes,
                                         double width);
// Round caps and joins, anti-aliased; one point is a dot of radius width / 2.
void paintScratchpadStrokes(cairo_t* cr, double width, double height,
                            std::span<const ScratchpadStroke> strokes);
// Device pixels, ARGB32 premultiplied, rows `stride` bytes apart.
struct StrokeImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<unsigned char> pixels;
};
// A picture of a canvas of `width` by `height` logical pixels at `scale`: `underlay`, then the
// strokes. It is painted in `bands` horizontal bands on as many workers at once, each painting
// only the strokes that reach it, so `underlay` must be safe to call from them together.
Task<std::shared_ptr<StrokeImage>> paintStrokesOnWorkers(
    double width, double height, double scale, std::function<void(cairo_t*)> underlay,
    std::shared_ptr<const std::vector<ScratchpadStroke>> strokes, int bands);
// A 2000 by 1333 PNG: the background, then the strokes at their own widths in its pixels. None
// when no stroke has a point. Rendering and encoding run on a worker.
Task<std::optional<std::vector<uint8_t>>> rasterizeStrokesToPng(int64_t backgroundColor,
                                                                std::vector<ScratchpadStroke> strokes);
// The same PNG painted and encoded on the calling thread in one go, for workers that make several
// at once: into `canvas` when it has the picture's size (every pixel is painted over), else into a
// new one.
std::optional<std::vector<uint8_t>> strokesToPng(
    int64_t backgroundColor, std::shared_ptr<const std::vector<ScratchpadStroke>> strokes,
    std::shared_ptr<StrokeImage> canvas = nullptr);
// One ink stroke per stroke that has points, in order.
HandwritingInk buildHandwritingInk(std::span<const ScratchpadStroke> strokes);

namespace detail {
struct StrokePicturesState;
}

// The PNGs of many drawings, as rasterizeStrokesToPng makes them, taken one after another in the
// order given. A few are painted and encoded at once, each whole in one worker job, and only a
// few ahead of the one taken, so that finished pictures do not pile up.
class ScratchpadStrokePictures {
 public:
  ScratchpadStrokePictures(int64_t backgroundColor,
                           std::vector<std::vector<ScratchpadStroke>> drawings);
  // Starts no further picture; those under way finish unseen.
  ~ScratchpadStrokePictures();
  ScratchpadStrokePictures(const ScratchpadStrokePictures&) = delete;
  ScratchpadStrokePictures& operator=(const ScratchpadStrokePictures&) = delete;

  // The next drawing's PNG (none when it has no point); its failure is rethrown. Taken once each,
  // on the main thread, while this object lives.
  Task<std::optional<std::vector<uint8_t>>> next();

 private:
  std::shared_ptr<detail::StrokePicturesState> state_;
};

}  // namespace quorvel
