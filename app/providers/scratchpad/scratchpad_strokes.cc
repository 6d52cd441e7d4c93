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

// The PNG export is rendered in four horizontal bands at once.
constexpr int kExportBands = 4;

bool reachesRows(const ScratchpadStroke& stroke, double canvasHeight, double top, double bottom) {
  double low = stroke.points[0].y;
  double high = low;
  for (const ScratchpadPoint& point : stroke.points) {
    low = std::min(low, point.y);
    high = std::max(high, point.y);
  }
  const double reach = stroke.width / 2 + 1;
  return high * canvasHeight + reach >= top && low * canvasHeight - reach <= bottom;
}

struct BandJob {
  std::shared_ptr<StrokeImage> image;
  double width;
  double height;
  double scale;
  std::function<void(cairo_t*)> underlay;
  std::shared_ptr<const std::vector<ScratchpadStroke>> strokes;
  int bands;
};

void renderBand(const BandJob& job, int band) {
  StrokeImage& image = *job.image;
  const int top = image.height * band / job.bands;
  const int bottom = image.height * (band + 1) / job.bands;
  if (bottom <= top) return;
  Surface rows{cairo_image_surface_create_for_data(
      image.pixels.data() + static_cast<size_t>(top) * image.stride, CAIRO_FORMAT_ARGB32,
      image.width, bottom - top, image.stride)};
  if (cairo_surface_status(rows.surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("stroke picture: no image surface");
  cairo_surface_set_device_scale(rows.surface, job.scale, job.scale);
  Context context{cairo_create(rows.surface)};
  cairo_translate(context.cr, 0, -top / job.scale);
  if (job.underlay) job.underlay(context.cr);
  std::vector<ScratchpadStroke> reaching;
  for (const ScratchpadStroke& stroke : *job.strokes)
    if (!stroke.points.empty() &&
        reachesRows(stroke, job.height, top / job.scale, bottom / job.scale))
      reaching.push_back(stroke);
  paintScratchpadStrokes(context.cr, job.width, job.height, reaching);
  if (cairo_status(context.cr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("stroke picture: ") +
                             cairo_status_to_string(cairo_status(context.cr)));
  cairo_surface_flush(rows.surface);
}

std::vector<uint8_t> encodePng(StrokeImage& image) {
  Surface whole{cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                    image.width, image.height, image.stride)};
  std::vector<uint8_t> bytes;
  const cairo_status_t written =
      cairo_surface_write_to_png_stream(whole.surface, appendBytes, &bytes);
  if (written != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("stroke picture: ") + cairo_status_to_string(written));
  return bytes;
}

// Not coroutines: what the jobs hold moves into them here, not out of a coroutine's frame (gcc
// 12 destroyed such a moved-from parameter twice).
Task<void> renderBandOnWorker(BandJob job, int band) {
  return runOnWorker([job = std::move(job), band] { renderBand(job, band); });
}

Task<std::shared_ptr<StrokeImage>> allocateOnWorker(int width, int height) {
  return runOnWorker([width, height] {
    auto image = std::make_shared<StrokeImage>();
    image->width = width;
    image->height = height;
    image->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    image->pixels.resize(static_cast<size_t>(image->stride) * height);
    return image;
  });
}

Task<std::vector<uint8_t>> encodeOnWorker(std::shared_ptr<StrokeImage> image) {
  return runOnWorker([image = std::move(image)] { return encodePng(*image); });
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
  if (points.size() == 1)
    return std::hypot(points[0].x - x, points[0].y - y) <= kStrokeHitTolerance;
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

Task<std::shared_ptr<StrokeImage>> paintStrokesOnWorkers(
    double width, double height, double scale, std::function<void(cairo_t*)> underlay,
    std::shared_ptr<const std::vector<ScratchpadStroke>> strokes, int bands) {
  // Fresh pages cost a fault each: the UI thread must not be the one to touch them first.
  std::shared_ptr<StrokeImage> image = co_await allocateOnWorker(
      static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)));
  std::vector<Task<void>> jobs;
  for (int band = 0; band < bands; ++band)
    jobs.push_back(
        renderBandOnWorker(BandJob{image, width, height, scale, underlay, strokes, bands}, band));
  co_await whenAll(std::move(jobs));
  co_return image;
}

Task<std::optional<std::vector<uint8_t>>> rasterizeStrokesToPng(
    int64_t backgroundColor, std::vector<ScratchpadStroke> strokes) {
  std::erase_if(strokes, [](const ScratchpadStroke& stroke) { return stroke.points.empty(); });
  if (strokes.empty()) co_return std::nullopt;
  auto shared = std::make_shared<const std::vector<ScratchpadStroke>>(std::move(strokes));
  auto background = [backgroundColor](cairo_t* cr) {
    setSource(cr, backgroundColor);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  };
  std::shared_ptr<StrokeImage> image = co_await paintStrokesOnWorkers(
      kStrokeRasterWidth, kStrokeRasterHeight, 1, background, shared, kExportBands);
  std::vector<uint8_t> bytes = co_await encodeOnWorker(std::move(image));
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
