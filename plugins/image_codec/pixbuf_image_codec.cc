/*
 * Reads image sizes, decodes, scales and encodes through gdk-pixbuf, with Raster as the exchange
 * format: tightly packed 8-bit RGB or RGBA rows. Encoded input goes through Loader in chunks, and
 * rasterOf copies the resulting pixbuf out. In the other direction pixbufOf wraps a raster without
 * copying, for scale and encode. Failures come back as nullopt, and the codec keeps no state
 * between calls.
 */
#include "plugins/image_codec/pixbuf_image_codec.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

namespace quorvel {
namespace {

using Bytes = ImageCodecFacade::Bytes;
using Raster = ImageCodecFacade::Raster;

// Input goes in pieces so that write() can test its stop condition between them: 150,000 bytes go
// as 65,536, 65,536 and 18,928.
constexpr size_t kWriteChunk = 65'536;

// unique_ptr skips its deleter for null, so a failed gdk-pixbuf result can be wrapped directly and
// tested afterwards.
struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// A loader that is always closed, then released.
class Loader {
 public:
  // An empty type lets gdk-pixbuf detect the format from the data. A named type it does not know
  // leaves get() null, which callers must check before write() or close().
  explicit Loader(const std::string& type) {
    loader_ = type.empty() ? gdk_pixbuf_loader_new()
                           : gdk_pixbuf_loader_new_with_type(type.c_str(), nullptr);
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
  bool write(const Bytes& bytes, Stop stop) {
    for (size_t at = 0; at < bytes.size() && !stop(); at += kWriteChunk) {
      size_t n = std::min(kWriteChunk, bytes.size() - at);
      if (!gdk_pixbuf_loader_write(loader_, bytes.data() + at, n, nullptr)) return false;
    }
    return true;
  }
  bool close() {
    // Set before the call so that the destructor does not close a second time, even when this
    // close fails.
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

Raster rasterOf(GdkPixbuf* image) {
  Raster out;
  out.width = gdk_pixbuf_get_width(image);
  out.height = gdk_pixbuf_get_height(image);
  out.alpha = gdk_pixbuf_get_has_alpha(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  // Rows in a pixbuf may be padded, so they are copied one by one: an RGB image 3 pixels wide has
  // 9 bytes of pixels per row, and with a stride of 12 the last 3 are left behind.
  const size_t row = static_cast<size_t>(channels) * out.width;
  out.pixels.resize(row * out.height);
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + y * row, pixels + static_cast<size_t>(y) * stride, row);
  }
  return out;
}

// A view of `image`'s pixels (no copy); the raster must outlive it.
Pixbuf pixbufOf(const Raster& image) {
  const int channels = image.alpha ? 4 : 3;
  // Refuses a raster with too few bytes, since gdk-pixbuf would read past its end: 10 x 10 with
  // alpha needs at least 400.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < size_t{static_cast<size_t>(channels)} * image.width * image.height)
    return nullptr;
  // Read only: scaling and saving never write to their source.
  auto* data = const_cast<guint8*>(image.pixels.data());
  // The stride is exactly channels times width, as rasterOf() packs it. With no destroy function
  // the pixels stay the raster's own.
  return Pixbuf(gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, image.alpha, 8, image.width,
                                         image.height, channels * image.width, nullptr, nullptr));
}

class PixbufImageCodec final : public ImageCodecFacade {
 public:
  // A size of 0 x 0 asked for in the size signal makes the loader stop before it allocates the
  // pixels.
  std::optional<Size> readSize(const Bytes& bytes, const std::string& format) override {
    Loader loader(format);
    if (!loader.get()) return std::nullopt;
    Header header;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onHeader), &header);
    // The result is ignored because only the header counts. Writing ends after the chunk that
    // completed it, so a large file is not fed whole.
    loader.write(bytes, [&] { return header.seen; });
    // Closed here while `header` is alive, because the signal handler holds its address and
    // closing may still process buffered data.
    loader.close();
    // A header that never appeared gives an empty size, while nullopt means that no loader exists
    // for the format.
    if (!header.seen) return Size{};
    return Size{header.width, header.height};
  }

  // JPEG decodes at a reduced scale when asked for a smaller size, which keeps large photos fast.
  std::optional<Raster> decode(const Bytes& bytes, const std::string& format, int width,
                               int height) override {
    Loader loader(format);
    if (!loader.get()) return std::nullopt;
    // Both dimensions must be positive to take effect, and they are used as given, without keeping
    // the aspect ratio.
    if (width > 0 && height > 0) gdk_pixbuf_loader_set_size(loader.get(), width, height);
    // close() must come before the pixbuf is used: it ends the decoding, and errors such as
    // truncated data may surface only there.
    if (!loader.write(bytes, [] { return false; }) || !loader.close()) return std::nullopt;
    // The frame belongs to the loader, so rasterOf() copies it before the loader is destroyed on
    // return.
    GdkPixbuf* frame = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!frame) return std::nullopt;
    return rasterOf(frame);
  }

  std::optional<Raster> scale(const Raster& image, int width, int height) override {
    Pixbuf source = pixbufOf(image);
    if (!source) return std::nullopt;
    // Bilinear reduction in this library integrates over each target pixel's area.
    Pixbuf out(gdk_pixbuf_scale_simple(source.get(), width, height, GDK_INTERP_BILINEAR));
    if (!out) return std::nullopt;
    return rasterOf(out.get());
  }

  std::optional<Bytes> encode(const Raster& image, const std::string& format,
                              int quality) override {
    Pixbuf source = pixbufOf(image);
    if (!source) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    gboolean ok;
    // gdk-pixbuf takes options as text pairs ended by null. Zero or a negative quality leaves the
    // option out, so the encoder's default applies.
    if (quality > 0) {
      std::string q = std::to_string(quality);
      ok = gdk_pixbuf_save_to_buffer(source.get(), &buffer, &size, format.c_str(), nullptr,
                                     "quality", q.c_str(), nullptr);
    } else {
      ok =
          gdk_pixbuf_save_to_buffer(source.get(), &buffer, &size, format.c_str(), nullptr, nullptr);
    }
    if (!ok) {
      g_free(buffer);
      return std::nullopt;
    }
    // The buffer was allocated by GLib, so it is copied into the vector and then released with
    // g_free.
    Bytes bytes(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
  }
};

}  // namespace

std::shared_ptr<ImageCodecFacade> makePixbufImageCodec() {
  return std::make_shared<PixbufImageCodec>();
}

}  // namespace quorvel
