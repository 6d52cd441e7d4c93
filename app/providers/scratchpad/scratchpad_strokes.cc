#include "app/providers/scratchpad/scratchpad_strokes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/common/async/when_all.h"
#include "app/common/async/worker.h"

namespace quorvel {
namespace {

// Points closer than this (in device pixels) to the last one drawn are skipped: along a stroke of
// many points a little apart, each costs a round join, and the edge they round moves less than a
// tenth of a pixel's shade. Half as many points paint in well under half the time.
constexpr double kSkippedDistance = 1.0;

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

// The picture is rendered in horizontal bands on several workers, each band painting only the
// strokes that reach it, into one shared buffer; then it is encoded.
constexpr int kBands = 4;

struct Picture {
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, kStrokeRasterWidth);
  std::vector<unsigned char> pixels =
      std::vector<unsigned char>(static_cast<size_t>(stride) * kStrokeRasterHeight);
};

bool reachesRows(const ScratchpadStroke& stroke, double top, double bottom) {
  double low = stroke.points[0].y;
  double high = low;
  for (const ScratchpadPoint& point : stroke.points) {
    low = std::min(low, point.y);
    high = std::max(high, point.y);
  }
  const double reach = stroke.width / 2 + 1;
  return high * kStrokeRasterHeight + reach >= top && low * kStrokeRasterHeight - reach <= bottom;
}

void renderBand(Picture& picture, int band, int64_t background,
                const std::vector<ScratchpadStroke>& strokes) {
  const int top = kStrokeRasterHeight * band / kBands;
  const int bottom = kStrokeRasterHeight * (band + 1) / kBands;
  Surface rows{cairo_image_surface_create_for_data(
      picture.pixels.data() + static_cast<size_t>(top) * picture.stride, CAIRO_FORMAT_ARGB32,
      kStrokeRasterWidth, bottom - top, picture.stride)};
  if (cairo_surface_status(rows.surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("stroke picture: no image surface");
  Context context{cairo_create(rows.surface)};
  setSource(context.cr, background);
  cairo_set_operator(context.cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(context.cr);
  cairo_set_operator(context.cr, CAIRO_OPERATOR_OVER);
  cairo_translate(context.cr, 0, -top);
  std::vector<ScratchpadStroke> reaching;
  for (const ScratchpadStroke& stroke : strokes)
    if (reachesRows(stroke, top, bottom)) reaching.push_back(stroke);
  paintScratchpadStrokes(context.cr, kStrokeRasterWidth, kStrokeRasterHeight, reaching);
  if (cairo_status(context.cr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("stroke picture: ") +
                             cairo_status_to_string(cairo_status(context.cr)));
  cairo_surface_flush(rows.surface);
}

std::vector<uint8_t> encodePng(Picture& picture) {
  Surface image{cairo_image_surface_create_for_data(picture.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                    kStrokeRasterWidth, kStrokeRasterHeight,
                                                    picture.stride)};
  std::vector<uint8_t> bytes;
  const cairo_status_t written = cairo_surface_write_to_png_stream(image.surface, appendBytes, &bytes);
  if (written != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("stroke picture: ") + cairo_status_to_string(written));
  return bytes;
}

// Not coroutines: what the jobs hold moves into them here, not out of a coroutine's frame (gcc
// 12 destroyed such a moved-from parameter twice).
Task<void> renderBandOnWorker(std::shared_ptr<Picture> picture, int band, int64_t background,
                              std::shared_ptr<const std::vector<ScratchpadStroke>> strokes) {
  return runOnWorker([picture = std::move(picture), band, background, strokes = std::move(strokes)] {
    renderBand(*picture, band, background, *strokes);
  });
}

Task<std::vector<uint8_t>> encodeOnWorker(std::shared_ptr<Picture> picture) {
  return runOnWorker([picture = std::move(picture)] { return encodePng(*picture); });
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
  double unitX = 1;
  double unitY = 0;
  cairo_user_to_device_distance(cr, &unitX, &unitY);
  const double devicePerUser = std::hypot(unitX, unitY);
  const double skipped = devicePerUser > 0 ? kSkippedDistance / devicePerUser : kSkippedDistance;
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
      if (i < last && std::abs(x - lastX) < skipped && std::abs(y - lastY) < skipped) continue;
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
  auto shared = std::make_shared<const std::vector<ScratchpadStroke>>(std::move(strokes));
  auto picture = std::make_shared<Picture>();
  std::vector<Task<void>> bands;
  for (int band = 0; band < kBands; ++band)
    bands.push_back(renderBandOnWorker(picture, band, backgroundColor, shared));
  co_await whenAll(std::move(bands));
  std::vector<uint8_t> bytes = co_await encodeOnWorker(std::move(picture));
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
