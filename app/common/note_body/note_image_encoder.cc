/*
 * Turns a picture file into a base64 data URI that keeps to the note limits, or into a refusal.
 * encodeNoteImage drives the work: prepareNoteImageBytes, on a worker, gives bytes, a refusal or
 * neither, and only the last sends the picture to a decoder for RGBA pixels, which
 * encodeNoteImageRgba then packs. Pixels from either route go through reencode, the one place
 * where size, quality and format are traded off. The codec comes from a process-wide registry
 * pointer, so useNoteImageCodecs has to run before the first picture is encoded.
 */
#include "app/common/note_body/note_image_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/common/async/worker.h"
#include "app/common/note_body/image_metadata.h"
#include "toolkit/facades/image_codec_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel {
namespace {

constexpr int kJpegQualities[] = {85, 72, 60};
// Fractions of the picture reencode has already fitted, not of each other: 1600 by 1200 is tried
// at 1200 by 900, then at 800 by 600.
constexpr double kFallbackScales[] = {0.75, 0.5};
constexpr int kFallbackQuality = 72;

using Raster = ImageCodecFacade::Raster;

// Returned by reference so that useNoteImageCodecs can assign what noteImageCodec reads. The
// pointer does not own the registry, which must outlive every lookup.
const PluginRegistry*& sharedRegistry() {
  static const PluginRegistry* registry = nullptr;
  return registry;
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
  return "";
}

// The size whose longer side is `longest`, the other in proportion (at least 1).
std::pair<int, int> fitted(int width, int height, int longest) {
  // Both sides must be above zero, since the longer one divides. 4000 by 3000 at 1600 gives 1600
  // by 1200; 5000 by 1 would round to a height of 0, which the max lifts to 1. A smaller picture
  // would be enlarged, so callers test the longer side first.
  if (width >= height) {
    return {longest, std::max(1, static_cast<int>(std::lround(double(height) * longest / width)))};
  }
  return {std::max(1, static_cast<int>(std::lround(double(width) * longest / height))), longest};
}

// A quarter turn (`clockwise` or not), half a turn, or a mirror image (`flipX` across the
// vertical axis, `flipY` across the horizontal one): every pixel lands on exactly one other.
enum class Turn { none, clockwise, counterclockwise, half };
Raster remapped(const Raster& image, Turn turn, bool flipX = false, bool flipY = false) {
  const size_t channels = image.alpha ? 4 : 3;
  const int w = image.width, h = image.height;
  const bool quarter = turn == Turn::clockwise || turn == Turn::counterclockwise;
  Raster out;
  out.width = quarter ? h : w;
  out.height = quarter ? w : h;
  out.alpha = image.alpha;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (turn) {
        case Turn::clockwise:
          // With 3 by 2 pixels the top right one, (2, 0), lands at (1, 2), the bottom right of the
          // 2 by 3 result.
          dx = h - 1 - y, dy = x;
          break;
        case Turn::counterclockwise:
          dx = y, dy = w - 1 - x;
          break;
        case Turn::half:
          dx = w - 1 - x, dy = h - 1 - y;
          break;
        case Turn::none:
          break;
      }
      // The mirror acts after the turn, hence on the sides of `out`, which a quarter turn has
      // swapped. Using w and h here would address wrong pixels for a picture that is not square.
      if (flipX) dx = out.width - 1 - dx;
      if (flipY) dy = out.height - 1 - dy;
      std::memcpy(&out.pixels[(static_cast<size_t>(dy) * out.width + dx) * channels],
                  &image.pixels[(static_cast<size_t>(y) * w + x) * channels], channels);
    }
  }
  return out;
}

// Upright for an EXIF orientation (2 to 8; anything else is upright already).
Raster oriented(Raster image, int orientation) {
  switch (orientation) {
    case 2:
      return remapped(image, Turn::none, true);
    case 3:
      return remapped(image, Turn::half);
    case 4:
      return remapped(image, Turn::none, false, true);
    case 5:
      // The mirror undoes half of the turn: dx becomes h - 1 - (h - 1 - y) = y while dy stays x,
      // so rows and columns change places.
      return remapped(image, Turn::clockwise, true);
    case 6:
      return remapped(image, Turn::clockwise);
    case 7:
      return remapped(image, Turn::clockwise, false, true);
    case 8:
      return remapped(image, Turn::counterclockwise);
    default:
      return image;
  }
}

// Transparent parts over opaque white: JPEG has no alpha.
Raster overWhite(const Raster& image) {
  Raster out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(size_t{3} * image.width * image.height);
  const uint8_t* s = image.pixels.data();
  uint8_t* d = out.pixels.data();
  for (size_t i = 0, n = size_t{static_cast<size_t>(image.width)} * image.height; i < n;
       ++i, s += 4, d += 3) {
    unsigned a = s[3];
    // Adding 127 rounds to the nearest value. Black at alpha 128 gives (0 + 32385 + 127) / 255 =
    // 127, while alpha 255 leaves the colour as it was and alpha 0 gives 255.
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>((s[c] * a + 255 * (255 - a) + 127) / 255);
  }
  return out;
}

// Opaque alpha added to a picture that has none.
Raster withAlpha(const Raster& image) {
  if (image.alpha) return image;
  Raster out;
  out.width = image.width;
  out.height = image.height;
  out.alpha = true;
  const size_t n = size_t{static_cast<size_t>(image.width)} * image.height;
  out.pixels.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&out.pixels[i * 4], &image.pixels[i * 3], 3);
    out.pixels[i * 4 + 3] = 255;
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
PreparedNoteImage reencode(ImageCodecFacade& codec, Raster image, int orientation, bool allowPng) {
  // Scaling comes before turning so that fewer pixels are moved; a quarter turn swaps the sides
  // but leaves the longer one as long, so the limit still holds.
  if (std::max(image.width, image.height) > kLongestNoteImageSide) {
    auto [w, h] = fitted(image.width, image.height, kLongestNoteImageSide);
    auto smaller = codec.scale(image, w, h);
    if (!smaller) return refused(NoteImageRefusal::unreadable);
    image = std::move(*smaller);
  }
  image = oriented(std::move(image), orientation);
  if (allowPng) {
    auto png = codec.encode(image, "png", 0);
    if (png && png->size() <= kLargestStoredNoteImage)
      return accepted(std::move(*png), "image/png");
  }
  if (image.alpha) image = overWhite(image);
  // An encoding that fails counts like one that is too large: the next quality is tried.
  for (int quality : kJpegQualities) {
    auto jpeg = codec.encode(image, "jpeg", quality);
    if (jpeg && jpeg->size() <= kLargestStoredNoteImage)
      return accepted(std::move(*jpeg), "image/jpeg");
  }
  const int width = image.width, height = image.height;
  for (double scale : kFallbackScales) {
    int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    // Derived from the rounded width rather than from the scale, so the proportions follow the
    // width really used: 1001 by 501 at 0.75 gives 751 by 376.
    int h = std::max(1, static_cast<int>(std::lround(double(height) * w / width)));
    auto smaller = codec.scale(image, w, h);
    if (!smaller) continue;
    auto jpeg = codec.encode(*smaller, "jpeg", kFallbackQuality);
    if (jpeg && jpeg->size() <= kLargestStoredNoteImage)
      return accepted(std::move(*jpeg), "image/jpeg");
  }
  return refused(NoteImageRefusal::tooLarge);
}

bool tooManyPixels(int width, int height) {
  // Widened before multiplying: 50000 by 50000 is 2.5 billion, more than a 32-bit int holds.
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

void useNoteImageCodecs(const PluginRegistry* registry) { sharedRegistry() = registry; }

std::shared_ptr<ImageCodecFacade> noteImageCodec() {
  const PluginRegistry* registry = sharedRegistry();
  return registry ? registry->find<ImageCodecFacade>() : nullptr;
}

PreparedNoteImage prepareNoteImageBytes(ImageCodecFacade& codec, const ImageBytes& bytes) {
  auto format = sniffImageFormat(bytes);
  // An empty result, without bytes or refusal, hands the picture to the decoder step of
  // encodeNoteImage.
  if (!format) return {};
  const std::string type = loaderTypeOf(*format);
  // Only the dimensions are read here, so both checks below run before memory is spent on pixels:
  // a tiny file can declare an enormous picture.
  auto header = codec.readSize(bytes, type);
  if (!header) return {};  // no decoder for it here: the platform decoder may know it
  if (header->width <= 0 || header->height <= 0) return refused(NoteImageRefusal::unreadable);
  if (tooManyPixels(header->width, header->height)) return refused(NoteImageRefusal::tooLarge);

  // A file whose structure does not run to its end is cut short: the decoders would show the
  // missing part grey rather than fail.
  auto clean = withoutMetadata(*format, bytes);
  if (!clean) return refused(NoteImageRefusal::unreadable);
  int orientation = exifOrientationOf(*format, bytes);
  bool fits = std::max(header->width, header->height) <= kLongestNoteImageSide;
  // Both limits are inclusive, and the file is measured with its metadata still in it. A 1200 by
  // 900 file of 2 MiB fits by side only and is re-encoded at its own dimensions.
  if (fits && bytes.size() <= kLargestStoredNoteImage) {
    // Kept as it is, less what it says about where and with what it was taken.
    return accepted(std::move(*clean), mimeTypeOf(*format));
  }

  // Only a GIF too large to be kept gets here; its stored form is a still picture, so one frame is
  // enough.
  if (*format == ImageFormat::gif) {
    auto firstFrame = gifFirstFrame(*clean);
    if (!firstFrame) return refused(NoteImageRefusal::unreadable);
    clean = std::move(firstFrame);
  }
  // Scaled while decoding: JPEG then decodes at a reduced scale, which keeps large photos fast.
  auto [w, h] =
      fits ? std::pair{0, 0} : fitted(header->width, header->height, kLongestNoteImageSide);
  auto frame = codec.decode(*clean, type, w, h);
  if (!frame) return refused(NoteImageRefusal::unreadable);
  return reencode(codec, std::move(*frame), orientation, *format == ImageFormat::png);
}

PreparedNoteImage encodeNoteImageRgba(ImageCodecFacade& codec, const NoteImageRgba& image) {
  // The sides are tested first because a negative one would turn into a huge unsigned number in
  // the product. A buffer that is too long passes, and the copy below leaves its tail out.
  if (image.width <= 0 || image.height <= 0 ||
      static_cast<uint64_t>(image.rgba.size()) < uint64_t{4} * image.width * image.height)
    return refused(NoteImageRefusal::unreadable);
  Raster raster;
  raster.width = image.width;
  raster.height = image.height;
  raster.alpha = true;
  raster.pixels.assign(image.rgba.begin(),
                       image.rgba.begin() + static_cast<ptrdiff_t>(4) * image.width * image.height);
  // Orientation 1 means the rows are taken as already upright. PNG is ruled out, so the result is
  // JPEG with transparency laid over white.
  return reencode(codec, std::move(raster), 1, false);
}

std::optional<NoteImageRgba> decodeNoteImageBlocking(ImageCodecFacade& codec,
                                                     const ImageBytes& bytes, int longestSide) {
  auto header = codec.readSize(bytes, "");
  if (!header || header->width < 1 || header->height <= 0 ||
      tooManyPixels(header->width, header->height))
    return std::nullopt;
  // Capped at 1 so nothing is enlarged: for a side of 1600, 3200 by 2400 halves and 800 by 600
  // stays.
  double scale = std::min(1.0, double(longestSide) / std::max(header->width, header->height));
  int width = std::max(1, static_cast<int>(std::lround(header->width * scale)));
  int height = std::max(1, static_cast<int>(std::lround(header->height * scale)));
  auto frame = codec.decode(bytes, "", width, height);
  if (!frame) return std::nullopt;
  Raster rgba = withAlpha(*frame);
  NoteImageRgba out;
  out.width = rgba.width;
  out.height = rgba.height;
  out.rgba = std::move(rgba.pixels);
  return out;
}

Task<std::optional<NoteImageRgba>> decodeNoteImageWithEngine(ImageBytes bytes, int longestSide) {
  // Looked up here, on the calling thread; the worker only uses it.
  std::shared_ptr<ImageCodecFacade> codec = noteImageCodec();
  if (!codec) co_return std::nullopt;
  // The closure owns the bytes and a share of the codec, so both live until the worker is done
  // with them.
  auto decode = [codec, bytes = std::move(bytes), longestSide] {
    return decodeNoteImageBlocking(*codec, bytes, longestSide);
  };
  co_return co_await runOnWorker(std::move(decode));
}

Task<NoteImageEncoding> encodeNoteImage(ImageBytes bytes,
                                        NoteImagePlatformDecoder platformDecoder) {
  if (bytes.empty()) co_return refusalOf(NoteImageRefusal::unreadable);
  if (bytes.size() > kLargestNoteImageInput) co_return refusalOf(NoteImageRefusal::tooLarge);
  // Without a codec nothing can be read: every picture is refused as unreadable.
  std::shared_ptr<ImageCodecFacade> codec = noteImageCodec();
  if (!codec) co_return refusalOf(NoteImageRefusal::unreadable);
  auto input = std::make_shared<const ImageBytes>(std::move(bytes));
  auto prepare = [codec, input] { return prepareNoteImageBytes(*codec, *input); };
  PreparedNoteImage prepared = co_await runOnWorker(std::move(prepare));
  if (!prepared.bytes.empty()) co_return encodingOf(prepared);
  // A refusal is final; other decoders are asked only when neither bytes nor refusal came back.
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
  auto encode = [codec, pixels = std::move(*pixels)] {
    return encodeNoteImageRgba(*codec, pixels);
  };
  prepared = co_await runOnWorker(std::move(encode));
  if (!prepared.bytes.empty()) co_return encodingOf(prepared);
  co_return refusalOf(prepared.refusal.value_or(NoteImageRefusal::unreadable));
}

}  // namespace quorvel
