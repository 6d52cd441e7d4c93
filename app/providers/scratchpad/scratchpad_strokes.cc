/*
 * Hit-tests, erases and paints strokes with cairo, and turns them into PNG bytes. A picture is
 * painted into one pixel buffer, either whole on the calling thread or in horizontal bands on
 * workers, and then compressed row by row with zlib. For a series of drawings, a few painter
 * coroutines share one state with the taker: they start drawings in order, store each outcome in
 * its slot and park when too far ahead, while next() hands the slots out in the same order and
 * wakes them. That state is touched only between worker jobs, and the jobs share just a locked
 * shelf of canvases.
 */
#include "app/providers/scratchpad/scratchpad_strokes.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>

#include "app/common/async/spawn.h"
#include "app/common/async/when_all.h"
#include "app/common/async/worker.h"

namespace quorvel {
namespace {

// Points closer than this (in device pixels) to the last one drawn are skipped: along a stroke of
// many points a little apart, each costs a round join, and the edge they round moves less than a
// tenth of a pixel's shade. Half as many points paint in well under half the time.
constexpr double kSkippedDistance = 1.0;

// The colour is packed as alpha, red, green, blue from the top byte down: 0xFF24292F gives alpha 1
// and red 36/255.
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

// The PNG export is rendered in four horizontal bands at once.
constexpr int kExportBands = 4;

// The stroke must have at least one point. Its vertical extent is widened by half the pen width
// plus one unit of margin, so a stroke of width 4 also counts for rows that lie 3 units beyond its
// outermost points.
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

// Paints one horizontal slice of the picture straight into the shared pixel buffer. The slices do
// not overlap, so the bands of one image can be painted at the same time without a lock.
void renderBand(const BandJob& job, int band) {
  StrokeImage& image = *job.image;
  // Each band ends where the next begins, whatever the rounding: 10 rows in 4 bands give 0-2, 2-5,
  // 5-7 and 7-10.
  const int top = image.height * band / job.bands;
  const int bottom = image.height * (band + 1) / job.bands;
  // With fewer rows than bands some slices are empty: 2 rows in 4 bands leave band 0 with rows 0
  // to 0.
  if (bottom <= top) return;
  Surface rows{cairo_image_surface_create_for_data(
      image.pixels.data() + static_cast<size_t>(top) * image.stride, CAIRO_FORMAT_ARGB32,
      image.width, bottom - top, image.stride)};
  if (cairo_surface_status(rows.surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("stroke picture: no image surface");
  // From here on, drawing is in canvas units, and cairo multiplies by the scale to reach pixels.
  cairo_surface_set_device_scale(rows.surface, job.scale, job.scale);
  // Declared after the surface, so the context is destroyed before the surface it draws on.
  Context context{cairo_create(rows.surface)};
  // The shift is in canvas units, hence the division: a band starting at pixel row 300 at scale 2
  // moves the drawing up by 150.
  cairo_translate(context.cr, 0, -top / job.scale);
  if (job.underlay) job.underlay(context.cr);
  // A stroke that crosses a band's edge is painted in both bands, and each surface clips it to its
  // own rows.
  std::vector<ScratchpadStroke> reaching;
  for (const ScratchpadStroke& stroke : *job.strokes)
    if (!stroke.points.empty() &&
        reachesRows(stroke, job.height, top / job.scale, bottom / job.scale))
      reaching.push_back(stroke);
  paintScratchpadStrokes(context.cr, job.width, job.height, reaching);
  if (cairo_status(context.cr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("stroke picture: ") +
                             cairo_status_to_string(cairo_status(context.cr)));
  // Cairo may hold drawing back; the flush makes the buffer complete before the surface goes and
  // the pixels are read.
  cairo_surface_flush(rows.surface);
}

// 0x0102 becomes the bytes 0, 0, 1, 2.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Writes a PNG chunk: length, four type letters, data, checksum. The length counts the data alone,
// while the checksum covers type and data, which is why `start` is taken after the length. The
// terminating zero of `type` is not written.
void appendChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data,
                 size_t length) {
  appendBigEndian(out, static_cast<uint32_t>(length));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (length > 0) out.insert(out.end(), data, data + length);
  appendBigEndian(out, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), out.data() + start,
                                                   static_cast<uInt>(length + 4))));
}

// Cairo's premultiplied native-endian ARGB words as straight RGBA bytes, rounded as cairo's own
// PNG writer rounds them.
void straightRgba(const unsigned char* pixels, int width, uint8_t* row) {
  for (int x = 0; x < width; ++x, row += 4) {
    uint32_t pixel;
    // Copying the bytes avoids reading them through a pointer of another type.
    std::memcpy(&pixel, pixels + static_cast<size_t>(x) * 4, 4);
    const uint32_t alpha = pixel >> 24;
    uint32_t red = (pixel >> 16) & 0xFF;
    uint32_t green = (pixel >> 8) & 0xFF;
    uint32_t blue = pixel & 0xFF;
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
    // division by zero.
    if (alpha == 0) {
      red = green = blue = 0;
    } else if (alpha < 255) {
      // Adding half the alpha rounds to nearest: a premultiplied 64 at alpha 128 gives (16320 +
      // 64) / 128 = 128.
      red = (red * 255 + alpha / 2) / alpha;
      green = (green * 255 + alpha / 2) / alpha;
      blue = (blue * 255 + alpha / 2) / alpha;
    }
    row[0] = static_cast<uint8_t>(red);
    row[1] = static_cast<uint8_t>(green);
    row[2] = static_cast<uint8_t>(blue);
    row[3] = static_cast<uint8_t>(alpha);
  }
}

// Owns the deflate stream, so that a failure ends it too.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK)
      throw std::runtime_error("stroke picture: no deflate stream");
  }
  ~Deflater() { deflateEnd(&stream_); }
  // Zlib's internal state belongs to this one stream; a copy would end it a second time.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Feeds the data to deflate and grows the output as needed. Plain writes append to one stream;
  // the last call must pass Z_FINISH, after which nothing more may be written.
  void write(const uint8_t* data, size_t length, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(length);
    for (;;) {
      // out_ is sized beyond what is filled, and room_ counts the unused bytes at its end.
      const size_t used = out_.size() - room_;
      if (room_ == 0) {
        out_.resize(used + kGrowth);
        room_ = kGrowth;
      }
      // Set again in every round, because growing out_ may have moved its storage.
      stream_.next_out = out_.data() + used;
      stream_.avail_out = static_cast<uInt>(room_);
      const int status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("stroke picture: deflate failed");
      room_ = stream_.avail_out;
      // Without Z_FINISH, spare output means that deflate has consumed the whole input. With it,
      // only Z_STREAM_END shows that the tail has been written, so the loop goes on even when
      // there is room left.
      if (flush == Z_FINISH ? status == Z_STREAM_END : room_ > 0) return;
    }
  }
  // The compressed bytes so far.
  std::span<const uint8_t> bytes() const { return {out_.data(), out_.size() - room_}; }

 private:
  static constexpr size_t kGrowth = 256 * 1024;
  z_stream stream_{};
  std::vector<uint8_t> out_;
  size_t room_ = 0;
};

// Fast rather than small: deflate's fastest level over unfiltered rows takes a quarter of the time
// of cairo's own writer (its best level with every filter tried) and gives drawings no larger.
std::vector<uint8_t> encodePng(const StrokeImage& image) {
  Deflater deflater;
  // PNG puts a filter byte before each row's pixels, hence the extra byte; the same buffer serves
  // every row.
  std::vector<uint8_t> row(1 + static_cast<size_t>(image.width) * 4);
  row[0] = 0;  // no filter
  for (int y = 0; y < image.height; ++y) {
    straightRgba(image.pixels.data() + static_cast<size_t>(y) * image.stride, image.width,
                 row.data() + 1);
    deflater.write(row.data(), row.size(), Z_NO_FLUSH);
  }
  // Pushes out what deflate still holds; the compressed bytes are complete only after this call.
  deflater.write(nullptr, 0, Z_FINISH);
  // Colour type 6: 8-bit RGBA, as cairo writes ARGB32.
  uint8_t header[13] = {};
  // Width fills bytes 0 to 3 and height bytes 4 to 7, highest byte first.
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(image.width) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(image.height) >> (24 - 8 * i));
  }
  header[8] = 8;
  header[9] = 6;
  // A view into the deflater's buffer, valid only as long as the deflater lives and is not written
  // to.
  const std::span<const uint8_t> compressed = deflater.bytes();
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // What surrounds the compressed bytes takes 57: 8 for the signature, 12 for each of the three
  // chunks and 13 for the header. Nothing has to be reallocated.
  png.reserve(compressed.size() + 64);
  appendChunk(png, "IHDR", header, sizeof header);
  appendChunk(png, "IDAT", compressed.data(), compressed.size());
  appendChunk(png, "IEND", nullptr, 0);
  return png;
}

// Not coroutines: what the jobs hold moves into them here, not out of a coroutine's frame (gcc
// 12 destroyed such a moved-from parameter twice).
Task<void> renderBandOnWorker(BandJob job, int band) {
  return runOnWorker([job = std::move(job), band] { renderBand(job, band); });
}

std::shared_ptr<StrokeImage> newImage(int width, int height) {
  auto image = std::make_shared<StrokeImage>();
  image->width = width;
  image->height = height;
  // Cairo accepts a caller's buffer only with a stride that suits it, so the stride is asked for
  // instead of assumed to be four bytes a pixel.
  image->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  image->pixels.resize(static_cast<size_t>(image->stride) * height);
  return image;
}

Task<std::shared_ptr<StrokeImage>> allocateOnWorker(int width, int height) {
  return runOnWorker([width, height] { return newImage(width, height); });
}

std::function<void(cairo_t*)> paintedBackground(int64_t color) {
  return [color](cairo_t* cr) {
    setSource(cr, color);
    // SOURCE replaces the pixels instead of blending with them. A reused canvas still holds its
    // last picture, which would show through a translucent background under OVER. The strokes
    // painted afterwards need OVER again.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  };
}

Task<std::vector<uint8_t>> encodeOnWorker(std::shared_ptr<StrokeImage> image) {
  return runOnWorker([image = std::move(image)] { return encodePng(*image); });
}

}  // namespace

// The point is projected onto the line and the projection is held within the segment. From (0,0)
// to (10,0), the point (4,3) gives t = 0.4 and distance 3, while (12,0) gives t = 1.2, clamped to
// 1, and distance 2.
double distanceToSegment(double ax, double ay, double bx, double by, double px, double py) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double lengthSquared = dx * dx + dy * dy;
  // Both ends coincide, so there is no direction to project on and the division below would be by
  // zero.
  if (lengthSquared == 0) return std::hypot(px - ax, py - ay);
  double t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The position must be in the same units as the stroke's points. The pen width plays no part: only
// the line through the points is measured.
bool strokeTouchesPoint(const ScratchpadStroke& stroke, double x, double y) {
  const auto& points = stroke.points;
  if (points.empty()) return false;
  // A lone point has no segment, so the loop below would never test it.
  if (points.size() == 1)
    return std::hypot(points[0].x - x, points[0].y - y) <= kStrokeHitTolerance;
  for (size_t i = 1; i < points.size(); ++i) {
    if (distanceToSegment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, x, y) <=
        kStrokeHitTolerance)
      return true;
  }
  return false;
}

// The kept strokes stay in their order, and a result of the same size as the input means that
// nothing was touched.
std::vector<ScratchpadStroke> eraseStrokesAt(std::span<const ScratchpadStroke> strokes, double x,
                                             double y) {
  std::vector<ScratchpadStroke> kept;
  kept.reserve(strokes.size());
  for (const ScratchpadStroke& stroke : strokes)
    if (!strokeTouchesPoint(stroke, x, y)) kept.push_back(stroke);
  return kept;
}

// Without a live stroke the given list itself is returned, null included. Otherwise the list is
// copied and the live stroke goes last, on top of the others, so the caller's list never changes.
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
  // The length of a transformed unit vector tells how much the context's transform enlarges. One
  // that doubles lengths makes the skipping distance 0.5 user units.
  cairo_user_to_device_distance(cr, &unitX, &unitY);
  const double devicePerUser = std::hypot(unitX, unitY);
  const double skipped = devicePerUser > 0 ? kSkippedDistance / devicePerUser : kSkippedDistance;
  for (const ScratchpadStroke& stroke : strokes) {
    const auto& points = stroke.points;
    if (points.empty()) continue;
    setSource(cr, stroke.colorValue);
    if (points.size() == 1) {
      // A single point is painted as a disc as wide as the pen. The path is cleared first, since
      // the arc would otherwise be joined by a line to a current point left on the context.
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
      // The distance is measured from the last point drawn, not the previous one, so small steps
      // add up: with a limit of 1, positions 0, 0.6 and 1.2 skip 0.6 and draw 1.2. The final point
      // is never skipped, so the stroke ends where the pen did.
      if (i < last && std::abs(x - lastX) < skipped && std::abs(y - lastY) < skipped) continue;
      cairo_line_to(cr, x, y);
      lastX = x;
      lastY = y;
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// The size in pixels is rounded up, so a fractional canvas keeps its last partial row and column.
// The underlay is called once for each band with rows, possibly on several threads at once, so it
// must not rely on unguarded shared state.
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
  // The bands share one buffer, so the image is handed on only after all of them have been
  // awaited.
  co_await whenAll(std::move(jobs));
  co_return image;
}

Task<std::optional<std::vector<uint8_t>>> rasterizeStrokesToPng(
    int64_t backgroundColor, std::vector<ScratchpadStroke> strokes) {
  // Strokes without points paint nothing; when no others exist there is no picture, not a blank
  // one.
  std::erase_if(strokes, [](const ScratchpadStroke& stroke) { return stroke.points.empty(); });
  if (strokes.empty()) co_return std::nullopt;
  auto shared = std::make_shared<const std::vector<ScratchpadStroke>>(std::move(strokes));
  std::shared_ptr<StrokeImage> image =
      co_await paintStrokesOnWorkers(kStrokeRasterWidth, kStrokeRasterHeight, 1,
                                     paintedBackground(backgroundColor), shared, kExportBands);
  std::vector<uint8_t> bytes = co_await encodeOnWorker(std::move(image));
  if (bytes.empty()) co_return std::nullopt;
  co_return bytes;
}

// Does the whole job on the calling thread as a single band. `strokes` must not be null. The
// canvas is optional: a missing one, or one of another size, is replaced by a new one, and a
// fitting one is painted over.
std::optional<std::vector<uint8_t>> strokesToPng(
    int64_t backgroundColor, std::shared_ptr<const std::vector<ScratchpadStroke>> strokes,
    std::shared_ptr<StrokeImage> canvas) {
  if (std::none_of(strokes->begin(), strokes->end(),
                   [](const ScratchpadStroke& stroke) { return !stroke.points.empty(); }))
    return std::nullopt;
  if (!canvas || canvas->width != kStrokeRasterWidth || canvas->height != kStrokeRasterHeight)
    canvas = newImage(kStrokeRasterWidth, kStrokeRasterHeight);
  const BandJob whole{std::move(canvas),
                      kStrokeRasterWidth,
                      kStrokeRasterHeight,
                      1,
                      paintedBackground(backgroundColor),
                      std::move(strokes),
                      1};
  renderBand(whole, 0);
  return encodePng(*whole.image);
}

// Strokes without points are left out, so positions in the ink may differ from those in the input.
// Coordinates are passed on unchanged.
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

namespace detail {

// Canvases handed from one picture to the next: a fresh one is 10 MB that a worker faults in page
// by page, contending with the UI thread for the process's memory map.
struct StrokeCanvasShelf {
  // Workers take and return canvases at the same time, so both methods lock.
  std::mutex mutex;
  std::vector<std::shared_ptr<StrokeImage>> canvases;

  // Null when the shelf is empty; the caller then allocates a canvas.
  std::shared_ptr<StrokeImage> take() {
    std::lock_guard lock(mutex);
    if (canvases.empty()) return nullptr;
    std::shared_ptr<StrokeImage> canvas = std::move(canvases.back());
    canvases.pop_back();
    return canvas;
  }
  void put(std::shared_ptr<StrokeImage> canvas) {
    std::lock_guard lock(mutex);
    canvases.push_back(std::move(canvas));
  }
};

// Main thread only; the worker jobs see their own strokes and the shelf, nothing else of this.
struct StrokePicturesState {
  int64_t background = 0;
  std::shared_ptr<StrokeCanvasShelf> shelf = std::make_shared<StrokeCanvasShelf>();
  std::vector<std::shared_ptr<const std::vector<ScratchpadStroke>>> drawings;
  // One slot for each drawing. The first alternative means not finished or already taken, the
  // second holds the picture (or none for a drawing without points), the third the failure that
  // next() raises.
  std::vector<std::variant<std::monostate, std::optional<std::vector<uint8_t>>, std::exception_ptr>>
      results;
  // Drawings are started and taken in order. A slot can only be taken once filled, so `taken`
  // never passes `started` and their difference does not wrap.
  size_t started = 0;
  size_t taken = 0;
  // How many may be under way or done before being taken.
  size_t ahead = 0;
  bool stopped = false;
  // Painters waiting for the taker to catch up.
  std::vector<std::coroutine_handle<>> parked;
  // next() waiting for the picture it takes.
  std::coroutine_handle<> taker;

  // The list is emptied before anyone is resumed, because a painter may park again at once and
  // would otherwise add to the list being walked.
  void wakeParked() {
    for (std::coroutine_handle<> painter : std::exchange(parked, {})) painter.resume();
  }
};

}  // namespace detail

namespace {

using PicturesState = detail::StrokePicturesState;
using StrokePicture = std::optional<std::vector<uint8_t>>;

// Two at once paint 50 drawings in about a second and a half; four were barely faster and
// stretched the UI thread's frames by half (the memory and the cores they take from it), and
// each holds a 10 MB canvas. One where the cores are few.
size_t painterCount() {
  // hardware_concurrency may return 0 when the count is unknown; at least 1 keeps the subtraction
  // below from wrapping.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // One core gives 0, raised to 1; four cores give 1; five give 2; sixteen give 7, cut to 2.
  return std::clamp<size_t>((cores - 1) / 2, 1, 2);
}

// Not a coroutine: the strokes move into the job here (see task.h on temporaries).
Task<StrokePicture> pictureOnWorker(int64_t background,
                                    std::shared_ptr<const std::vector<ScratchpadStroke>> strokes,
                                    std::shared_ptr<detail::StrokeCanvasShelf> shelf) {
  return runOnWorker([background, strokes = std::move(strokes), shelf = std::move(shelf)] {
    std::shared_ptr<StrokeImage> canvas = shelf->take();
    // Allocated here and not left to strokesToPng, so that this job still holds the canvas
    // afterwards and can put it on the shelf.
    if (!canvas) canvas = newImage(kStrokeRasterWidth, kStrokeRasterHeight);
    StrokePicture picture = strokesToPng(background, strokes, canvas);
    shelf->put(std::move(canvas));
    return picture;
  });
}

// Always suspends. Being woken promises nothing, so the painter checks its conditions again.
struct ParkPainter {
  PicturesState* state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> painter) const { state->parked.push_back(painter); }
  void await_resume() const noexcept {}
};

// Forgets its waiter when its frame goes first.
struct TakePicture {
  PicturesState* state;
  std::coroutine_handle<> waiting;
  TakePicture(PicturesState* state) : state(state) {}
  TakePicture(const TakePicture&) = delete;
  TakePicture& operator=(const TakePicture&) = delete;
  ~TakePicture() {
    if (waiting && state->taker == waiting) state->taker = {};
  }
  // A filled slot is taken without suspending.
  bool await_ready() const noexcept { return state->results[state->taken].index() != 0; }
  void await_suspend(std::coroutine_handle<> handle) {
    waiting = handle;
    state->taker = handle;
  }
  void await_resume() const noexcept {}
};

// One painter: claims the next drawing, has a worker paint it and stores the outcome. It shares
// ownership of the state, so a job still under way when the pictures object goes can finish and
// store its result.
Task<void> paintPictures(std::shared_ptr<PicturesState> state) {
  while (!state->stopped && state->started < state->drawings.size()) {
    // With two painters the limit is 4: when drawings 0 to 3 are started and none is taken, the
    // painter parks until next() takes one.
    if (state->started - state->taken >= state->ahead) {
      ParkPainter park{state.get()};
      co_await park;
      continue;
    }
    // Claimed before the first suspension, so two painters never get the same drawing.
    const size_t index = state->started++;
    Task<StrokePicture> job =
        pictureOnWorker(state->background, std::move(state->drawings[index]), state->shelf);
    try {
      state->results[index] = co_await std::move(job);
    } catch (...) {
      // The failure is kept for the caller of next(), and the painter goes on with the next
      // drawing.
      state->results[index] = std::current_exception();
    }
    // Painters may finish out of order, so the taker is woken only for the slot it waits on. Its
    // handle is cleared before resuming, since the resumed code may call next() again and register
    // anew.
    if (index == state->taken && state->taker) std::exchange(state->taker, {}).resume();
  }
}

}  // namespace

ScratchpadStrokePictures::ScratchpadStrokePictures(
    int64_t backgroundColor, std::vector<std::vector<ScratchpadStroke>> drawings)
    : state_(std::make_shared<PicturesState>()) {
  state_->background = backgroundColor;
  for (std::vector<ScratchpadStroke>& strokes : drawings)
    state_->drawings.push_back(
        std::make_shared<const std::vector<ScratchpadStroke>>(std::move(strokes)));
  state_->results.resize(state_->drawings.size());
  // Never more painters than drawings, and none for an empty list.
  const size_t painters = std::min(painterCount(), state_->drawings.size());
  state_->ahead = 2 * painters;
  for (size_t i = 0; i < painters; ++i) spawn(paintPictures(state_), "drawing pictures");
}

// Parked painters are resumed so that they see the flag and finish; otherwise their suspended
// frames would keep the state alive. Painters with a job under way stop after it.
ScratchpadStrokePictures::~ScratchpadStrokePictures() {
  state_->stopped = true;
  state_->wakeParked();
}

// Pictures come in the order of the drawings. Calls must not overlap, as the state remembers a
// single waiter; asking beyond the last drawing throws.
Task<StrokePicture> ScratchpadStrokePictures::next() {
  // A local share keeps the state alive if the pictures object is destroyed during the wait.
  std::shared_ptr<PicturesState> state = state_;
  if (state->taken >= state->results.size()) throw std::logic_error("no drawing left to take");
  {
    TakePicture take(state.get());
    co_await take;
  }
  // Empties the slot, so that a picture's bytes are not held after it is taken.
  auto result = std::exchange(state->results[state->taken], {});
  // Counted before a failure is raised, so the call after a failed drawing moves on to the
  // following one. It must also precede the wake-up, because painters compare against this count.
  ++state->taken;
  state->wakeParked();
  if (const auto* failure = std::get_if<std::exception_ptr>(&result))
    std::rethrow_exception(*failure);
  co_return std::move(std::get<StrokePicture>(result));
}

}  // namespace quorvel
