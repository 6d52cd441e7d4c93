#include "app/providers/scratchpad/scratchpad_strokes.h"

#include <cmath>
#include <stdexcept>

#include "app/common/async/worker.h"

namespace quorvel {
namespace {

constexpr double kSubPixel = 0.5;

void setSource(cairo_t* cr, int64_t argb) {
  const auto value = static_cast<uint32_t>(argb);
  cairo_set_source_rgba(cr, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                        (value & 0xFF) / 255.0, ((value >> 24) & 0xFF) / 255.0);
}

// Owns what cairo hands out, so that a failure releases it too.
struct Surface {
  cairo_surface_t* surface;
  ~Surface() { cairo_surface_destroy(surface); }
};
struct Context {
  cairo_t* cr;
  ~Context() { cairo_destroy(cr); }
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> renderPng(int64_t background, const std::vector<ScratchpadStroke>& strokes) {
  Surface image{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStrokeRasterWidth,
                                           kStrokeRasterHeight)};
  if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("stroke picture: no image surface");
  {
    Context context{cairo_create(image.surface)};
    setSource(context.cr, background);
    cairo_set_operator(context.cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context.cr);
    cairo_set_operator(context.cr, CAIRO_OPERATOR_OVER);
    paintScratchpadStrokes(context.cr, kStrokeRasterWidth, kStrokeRasterHeight, strokes);
    if (cairo_status(context.cr) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("stroke picture: ") +
                               cairo_status_to_string(cairo_status(context.cr)));
  }
  cairo_surface_flush(image.surface);
  std::vector<uint8_t> bytes;
  const cairo_status_t written = cairo_surface_write_to_png_stream(image.surface, appendBytes, &bytes);
  if (written != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("stroke picture: ") + cairo_status_to_string(written));
  return bytes;
}

// Not a coroutine: the strokes move into the job here, not out of a coroutine's frame (gcc 12
// destroyed such a moved-from parameter twice).
Task<std::vector<uint8_t>> renderOnWorker(int64_t background, std::vector<ScratchpadStroke> strokes) {
  return runOnWorker(
      [background, strokes = std::move(strokes)] { return renderPng(background, strokes); });
}

}  // namespace

double distanceToSegment(double ax, double ay, double bx, double by, double px, double py) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double lengthSquared = dx * dx + dy * dy;
  if (lengthSquared == 0) return std::hypot(px - ax, py - ay);
  double t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool strokeTouchesPoint(const ScratchpadStroke& stroke, double x, double y) {
  const auto& points = stroke.points;
  if (points.empty()) return false;
  if (points.size() == 1) return std::hypot(points[0].x - x, points[0].y - y) <= kStrokeHitTolerance;
  for (size_t i = 1; i < points.size(); ++i) {
    if (distanceToSegment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, x, y) <=
        kStrokeHitTolerance)
      return true;
  }
  return false;
}

std::vector<ScratchpadStroke> eraseStrokesAt(std::span<const ScratchpadStroke> strokes, double x,
                                             double y) {
  std::vector<ScratchpadStroke> kept;
  kept.reserve(strokes.size());
  for (const ScratchpadStroke& stroke : strokes)
    if (!strokeTouchesPoint(stroke, x, y)) kept.push_back(stroke);
  return kept;
}

ScratchpadStrokeList buildPreviewStrokes(const std::vector<ScratchpadPoint>& current,
                                         int64_t colorValue, const ScratchpadStrokeList& strokes,
                                         double width) {
  if (current.empty()) return strokes;
  auto preview = strokes ? std::make_shared<std::vector<ScratchpadStroke>>(*strokes)
                         : std::make_shared<std::vector<ScratchpadStroke>>();
  preview->push_back(ScratchpadStroke{"preview", colorValue, width, current});
  return preview;
}

void paintScratchpadStrokes(cairo_t* cr, double width, double height,
                            std::span<const ScratchpadStroke> strokes) {
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const ScratchpadStroke& stroke : strokes) {
    const auto& points = stroke.points;
    if (points.empty()) continue;
    setSource(cr, stroke.colorValue);
    if (points.size() == 1) {
      cairo_new_path(cr);
      cairo_arc(cr, points[0].x * width, points[0].y * height, stroke.width / 2, 0, 2 * M_PI);
      cairo_fill(cr);
      continue;
    }
    cairo_set_line_width(cr, stroke.width);
    double lastX = points[0].x * width;
    double lastY = points[0].y * height;
    cairo_move_to(cr, lastX, lastY);
    const size_t last = points.size() - 1;
    for (size_t i = 1; i <= last; ++i) {
      const double x = points[i].x * width;
      const double y = points[i].y * height;
      // Points closer than half a pixel to the last one drawn change no pixel but cost a join.
      if (i < last && std::abs(x - lastX) < kSubPixel && std::abs(y - lastY) < kSubPixel) continue;
      cairo_line_to(cr, x, y);
      lastX = x;
      lastY = y;
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

Task<std::optional<std::vector<uint8_t>>> rasterizeStrokesToPng(
    int64_t backgroundColor, std::vector<ScratchpadStroke> strokes) {
  std::erase_if(strokes, [](const ScratchpadStroke& stroke) { return stroke.points.empty(); });
  if (strokes.empty()) co_return std::nullopt;
  std::vector<uint8_t> bytes = co_await renderOnWorker(backgroundColor, std::move(strokes));
  if (bytes.empty()) co_return std::nullopt;
  co_return bytes;
}

HandwritingInk buildHandwritingInk(std::span<const ScratchpadStroke> strokes) {
  HandwritingInk ink;
  for (const ScratchpadStroke& stroke : strokes) {
    if (stroke.points.empty()) continue;
    HandwritingInkStroke& inkStroke = ink.strokes.emplace_back();
    inkStroke.points.reserve(stroke.points.size());
    for (const ScratchpadPoint& point : stroke.points)
      inkStroke.points.push_back(HandwritingInkPoint{point.x, point.y});
  }
  return ink;
}

}  // namespace quorvel
