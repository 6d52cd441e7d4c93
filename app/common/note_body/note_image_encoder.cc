#include "app/common/note_body/note_image_encoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/common/async/worker.h"
#include "app/common/note_body/image_metadata.h"

namespace quorvel {
namespace {

constexpr size_t kWriteChunk = 65'536;
constexpr int kJpegQualities[] = {85, 72, 60};
constexpr double kFallbackScales[] = {0.75, 0.5};
constexpr int kFallbackQuality = 72;

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// A loader that is always closed, then released.
class Loader {
 public:
  explicit Loader(const char* type) {
    loader_ = type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new();
  }
  ~Loader() {
    if (!loader_) return;
    if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
    g_object_unref(loader_);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  GdkPixbufLoader* get() const { return loader_; }

  // Feeds `bytes` until done or `stop` says so; false on a decoding error.
  template <typename Stop>
  bool write(const ImageBytes& bytes, Stop stop) {
    for (size_t at = 0; at < bytes.size() && !stop(); at += kWriteChunk) {
      size_t n = std::min(kWriteChunk, bytes.size() - at);
      if (!gdk_pixbuf_loader_write(loader_, bytes.data() + at, n, nullptr)) return false;
    }
    return true;
  }
  bool close() {
    closed_ = true;
    return gdk_pixbuf_loader_close(loader_, nullptr);
  }

 private:
  GdkPixbufLoader* loader_ = nullptr;
  bool closed_ = false;
};

struct Header {
  int width = 0;
  int height = 0;
  bool seen = false;
};

void onHeader(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  *static_cast<Header*>(data) = {width, height, true};
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Width and height without decoding any pixels: a size of 0 x 0 asked for in the size signal
// makes the loader stop before it allocates them. None when the loader cannot be made.
std::optional<Header> readHeader(const ImageBytes& bytes, const char* type) {
  Loader loader(type);
  if (!loader.get()) return std::nullopt;
  Header header;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onHeader), &header);
  loader.write(bytes, [&] { return header.seen; });
  loader.close();
  return header;
}

// The first frame, scaled at load to `width` x `height` when given (JPEG decodes at a reduced
// scale then, which is what keeps large photos fast).
Pixbuf decodeFrame(const ImageBytes& bytes, const char* type, int width = 0, int height = 0) {
  Loader loader(type);
  if (!loader.get()) return nullptr;
  if (width > 0 && height > 0) gdk_pixbuf_loader_set_size(loader.get(), width, height);
  if (!loader.write(bytes, [] { return false; }) || !loader.close()) return nullptr;
  GdkPixbuf* frame = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!frame) return nullptr;
  return Pixbuf(GDK_PIXBUF(g_object_ref(frame)));
}

const char* loaderTypeOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "png";
    case ImageFormat::jpeg:
      return "jpeg";
    case ImageFormat::gif:
      return "gif";
    case ImageFormat::webp:
      return "webp";
    case ImageFormat::bmp:
      return "bmp";
  }
  return nullptr;
}

// The size whose longer side is `longest`, the other in proportion (at least 1).
std::pair<int, int> fitted(int width, int height, int longest) {
  if (width >= height) {
    return {longest, std::max(1, static_cast<int>(std::lround(double(height) * longest / width)))};
  }
  return {std::max(1, static_cast<int>(std::lround(double(width) * longest / height))), longest};
}

Pixbuf scaled(GdkPixbuf* image, int width, int height) {
  // Bilinear reduction in this library integrates over each target pixel's area.
  return Pixbuf(gdk_pixbuf_scale_simple(image, width, height, GDK_INTERP_BILINEAR));
}

Pixbuf oriented(Pixbuf image, int orientation) {
  auto rotate = [](GdkPixbuf* p, GdkPixbufRotation r) {
    return Pixbuf(gdk_pixbuf_rotate_simple(p, r));
  };
  auto flip = [](GdkPixbuf* p, bool horizontal) { return Pixbuf(gdk_pixbuf_flip(p, horizontal)); };
  switch (orientation) {
    case 2:
      return flip(image.get(), true);
    case 3:
      return rotate(image.get(), GDK_PIXBUF_ROTATE_UPSIDEDOWN);
    case 4:
      return flip(image.get(), false);
    case 5:
      return flip(rotate(image.get(), GDK_PIXBUF_ROTATE_CLOCKWISE).get(), true);
    case 6:
      return rotate(image.get(), GDK_PIXBUF_ROTATE_CLOCKWISE);
    case 7:
      return flip(rotate(image.get(), GDK_PIXBUF_ROTATE_CLOCKWISE).get(), false);
    case 8:
      return rotate(image.get(), GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE);
    default:
      return image;
  }
}

// The encoded bytes; none when the encoder fails. Written without any metadata.
std::optional<ImageBytes> save(GdkPixbuf* image, const char* type, int quality = 0) {
  gchar* buffer = nullptr;
  gsize size = 0;
  gboolean ok;
  if (quality > 0) {
    std::string q = std::to_string(quality);
    ok = gdk_pixbuf_save_to_buffer(image, &buffer, &size, type, nullptr, "quality", q.c_str(),
                                   nullptr);
  } else {
    ok = gdk_pixbuf_save_to_buffer(image, &buffer, &size, type, nullptr, nullptr);
  }
  if (!ok) {
    g_free(buffer);
    return std::nullopt;
  }
  ImageBytes bytes(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
  g_free(buffer);
  return bytes;
}

// Transparent parts over opaque white: JPEG has no alpha.
Pixbuf overWhite(GdkPixbuf* image) {
  int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  Pixbuf out(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!out) return nullptr;
  const guint8* src = gdk_pixbuf_read_pixels(image);
  guint8* dst = gdk_pixbuf_get_pixels(out.get());
  int srcStride = gdk_pixbuf_get_rowstride(image), dstStride = gdk_pixbuf_get_rowstride(out.get());
  for (int y = 0; y < height; ++y) {
    const guint8* s = src + static_cast<size_t>(y) * srcStride;
    guint8* d = dst + static_cast<size_t>(y) * dstStride;
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      unsigned a = s[3];
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<guint8>((s[c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return out;
}

PreparedNoteImage accepted(ImageBytes bytes, std::string_view mimeType) {
  PreparedNoteImage prepared;
  prepared.bytes = std::move(bytes);
  prepared.mimeType = std::string(mimeType);
  return prepared;
}

PreparedNoteImage refused(NoteImageRefusal why) {
  PreparedNoteImage prepared;
  prepared.refusal = why;
  return prepared;
}

// The shared last step: fit, orient, then PNG (when allowed) or JPEG at falling quality and size.
PreparedNoteImage reencode(Pixbuf image, int orientation, bool allowPng) {
  int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
  if (std::max(width, height) > kLongestNoteImageSide) {
    auto [w, h] = fitted(width, height, kLongestNoteImageSide);
    image = scaled(image.get(), w, h);
    if (!image) return refused(NoteImageRefusal::unreadable);
  }
  image = oriented(std::move(image), orientation);
  if (!image) return refused(NoteImageRefusal::unreadable);
  if (allowPng) {
    auto png = save(image.get(), "png");
    if (png && png->size() <= kLargestStoredNoteImage)
      return accepted(std::move(*png), "image/png");
  }
  if (gdk_pixbuf_get_has_alpha(image.get())) {
    image = overWhite(image.get());
    if (!image) return refused(NoteImageRefusal::unreadable);
  }
  for (int quality : kJpegQualities) {
    auto jpeg = save(image.get(), "jpeg", quality);
    if (jpeg && jpeg->size() <= kLargestStoredNoteImage)
      return accepted(std::move(*jpeg), "image/jpeg");
  }
  width = gdk_pixbuf_get_width(image.get());
  height = gdk_pixbuf_get_height(image.get());
  for (double scale : kFallbackScales) {
    int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(double(height) * w / width)));
    Pixbuf smaller = scaled(image.get(), w, h);
    if (!smaller) continue;
    auto jpeg = save(smaller.get(), "jpeg", kFallbackQuality);
    if (jpeg && jpeg->size() <= kLargestStoredNoteImage)
      return accepted(std::move(*jpeg), "image/jpeg");
  }
  return refused(NoteImageRefusal::tooLarge);
}

bool tooManyPixels(int width, int height) {
  return int64_t{width} * height > kMostDecodedNoteImagePixels;
}

NoteImageEncoding encodingOf(const PreparedNoteImage& prepared) {
  NoteImageEncoding encoding;
  encoding.dataUri = "data:" + prepared.mimeType + ";base64," +
                     encodeBase64(prepared.bytes.data(), prepared.bytes.size());
  encoding.imageBytes = static_cast<int64_t>(prepared.bytes.size());
  return encoding;
}

NoteImageEncoding refusalOf(NoteImageRefusal why) {
  NoteImageEncoding encoding;
  encoding.refusal = why;
  return encoding;
}

}  // namespace

PreparedNoteImage prepareNoteImageBytes(const ImageBytes& bytes) {
  auto format = sniffImageFormat(bytes);
  if (!format) return {};
  const char* type = loaderTypeOf(*format);
  auto header = readHeader(bytes, type);
  if (!header) return {};  // no loader for it here: the platform decoder may know it
  if (!header->seen || header->width <= 0 || header->height <= 0)
    return refused(NoteImageRefusal::unreadable);
  if (tooManyPixels(header->width, header->height)) return refused(NoteImageRefusal::tooLarge);

  // A file whose structure does not run to its end is cut short: the decoders would show the
  // missing part grey rather than fail.
  auto clean = withoutMetadata(*format, bytes);
  if (!clean) return refused(NoteImageRefusal::unreadable);
  int orientation = exifOrientationOf(*format, bytes);
  bool fits = std::max(header->width, header->height) <= kLongestNoteImageSide;
  if (fits && bytes.size() <= kLargestStoredNoteImage) {
    // Kept as it is, less what it says about where and with what it was taken.
    return accepted(std::move(*clean), mimeTypeOf(*format));
  }

  if (*format == ImageFormat::gif) {
    auto firstFrame = gifFirstFrame(*clean);
    if (!firstFrame) return refused(NoteImageRefusal::unreadable);
    clean = std::move(firstFrame);
  }
  const ImageBytes& input = *clean;
  Pixbuf frame;
  if (fits) {
    frame = decodeFrame(input, type);
  } else {
    auto [w, h] = fitted(header->width, header->height, kLongestNoteImageSide);
    frame = decodeFrame(input, type, w, h);
  }
  if (!frame) return refused(NoteImageRefusal::unreadable);
  return reencode(std::move(frame), orientation, *format == ImageFormat::png);
}

PreparedNoteImage encodeNoteImageRgba(const NoteImageRgba& image) {
  if (image.width <= 0 || image.height <= 0 ||
      static_cast<uint64_t>(image.rgba.size()) < uint64_t{4} * image.width * image.height)
    return refused(NoteImageRefusal::unreadable);
  Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height));
  if (!pixbuf) return refused(NoteImageRefusal::unreadable);
  guint8* dst = gdk_pixbuf_get_pixels(pixbuf.get());
  int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  size_t row = size_t{4} * image.width;
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(dst + static_cast<size_t>(y) * stride, image.rgba.data() + y * row, row);
  }
  return reencode(std::move(pixbuf), 1, false);
}

std::optional<NoteImageRgba> decodeNoteImageBlocking(const ImageBytes& bytes, int longestSide) {
  auto header = readHeader(bytes, nullptr);
  if (!header || !header->seen || header->width < 1 || header->height <= 0 ||
      tooManyPixels(header->width, header->height))
    return std::nullopt;
  double scale = std::min(1.0, double(longestSide) / std::max(header->width, header->height));
  int width = std::max(1, static_cast<int>(std::lround(header->width * scale)));
  int height = std::max(1, static_cast<int>(std::lround(header->height * scale)));
  Pixbuf frame = decodeFrame(bytes, nullptr, width, height);
  if (!frame) return std::nullopt;
  if (!gdk_pixbuf_get_has_alpha(frame.get())) {
    frame = Pixbuf(gdk_pixbuf_add_alpha(frame.get(), FALSE, 0, 0, 0));
    if (!frame) return std::nullopt;
  }
  NoteImageRgba out;
  out.width = gdk_pixbuf_get_width(frame.get());
  out.height = gdk_pixbuf_get_height(frame.get());
  int stride = gdk_pixbuf_get_rowstride(frame.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(frame.get());
  size_t row = size_t{4} * out.width;
  out.rgba.resize(row * out.height);
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.rgba.data() + y * row, pixels + static_cast<size_t>(y) * stride, row);
  }
  return out;
}

Task<std::optional<NoteImageRgba>> decodeNoteImageWithEngine(ImageBytes bytes, int longestSide) {
  auto decode = [bytes = std::move(bytes), longestSide] {
    return decodeNoteImageBlocking(bytes, longestSide);
  };
  co_return co_await runOnWorker(std::move(decode));
}

Task<NoteImageEncoding> encodeNoteImage(ImageBytes bytes,
                                        NoteImagePlatformDecoder platformDecoder) {
  if (bytes.empty()) co_return refusalOf(NoteImageRefusal::unreadable);
  if (bytes.size() > kLargestNoteImageInput) co_return refusalOf(NoteImageRefusal::tooLarge);
  auto input = std::make_shared<const ImageBytes>(std::move(bytes));
  auto prepare = [input] { return prepareNoteImageBytes(*input); };
  PreparedNoteImage prepared = co_await runOnWorker(std::move(prepare));
  if (!prepared.bytes.empty()) co_return encodingOf(prepared);
  if (prepared.refusal) co_return refusalOf(*prepared.refusal);

  std::optional<NoteImageRgba> pixels;
  try {
    Task<std::optional<NoteImageRgba>> decoding =
        platformDecoder ? platformDecoder(*input, kLongestNoteImageSide)
                        : decodeNoteImageWithEngine(*input, kLongestNoteImageSide);
    pixels = co_await std::move(decoding);
  } catch (...) {
    pixels.reset();  // a decoder that fails has not read the picture
  }
  if (!pixels) co_return refusalOf(NoteImageRefusal::unreadable);
  auto encode = [pixels = std::move(*pixels)] { return encodeNoteImageRgba(pixels); };
  prepared = co_await runOnWorker(std::move(encode));
  if (!prepared.bytes.empty()) co_return encodingOf(prepared);
  co_return refusalOf(prepared.refusal.value_or(NoteImageRefusal::unreadable));
}

}  // namespace quorvel
