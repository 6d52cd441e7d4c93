/*
 * Builds pictures in memory, sends them through the note image encoder and examines the data URI
 * that comes back. Small helpers draw a gradient, save it in a given format, add an EXIF block and
 * decode the stored result, so the tests can compare type, size, pixels and metadata. Between them
 * the tests cover refusal, keeping a small file, shrinking and turning a large one, stripping
 * metadata, and handing unknown formats to a platform decoder. The encoder needs its codecs
 * installed first, which the encode() helper does before each call.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "app/common/async/block_on.h"
#include "app/common/note_body/image_metadata.h"
#include "app/common/note_body/note_image_encoder.h"
#include "tests/support/picture_codecs.h"

namespace quorvel::testing {
namespace {

struct Unref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// `noise` fills the pixels randomly so that they do not compress; the left half of an image with
// alpha is fully transparent.
Pixbuf picture(int width, int height, bool alpha = false, bool noise = false) {
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  // The fixed seed gives the same noise on each run, so the encoded sizes that the tests compare
  // with limits do not vary for that reason.
  std::mt19937 random(7);
  int channels = alpha ? 4 : 3;
  guint8* pixels = gdk_pixbuf_get_pixels(p.get());
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so a row is found by the rowstride and not by width times channels. The
    // cast keeps the product out of int range trouble for tall pictures.
    guint8* row = pixels + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(p.get());
    for (int x = 0; x < width; ++x) {
      guint8* px = row + x * channels;
      // Without noise, red runs from 0 at the left to 199 at the right, and green likewise from
      // top to bottom. At width 2000, x = 1000 gives 100, the threshold that the orientation test
      // uses.
      px[0] = static_cast<guint8>(x * 200 / width + (noise ? random() & 0x3F : 0));
      px[1] = static_cast<guint8>(y * 200 / height + (noise ? random() & 0x3F : 0));
      px[2] = 40;
      if (alpha) px[3] = x < width / 2 ? 0 : 255;
    }
  }
  return p;
}

ImageBytes encoded(GdkPixbuf* p, const char* type, const char* quality = nullptr) {
  gchar* buffer = nullptr;
  gsize size = 0;
  // The options are pairs of strings ended by a null pointer; the null before them is the unused
  // error argument.
  gboolean ok = quality ? gdk_pixbuf_save_to_buffer(p, &buffer, &size, type, nullptr, "quality",
                                                    quality, nullptr)
                        : gdk_pixbuf_save_to_buffer(p, &buffer, &size, type, nullptr, nullptr);
  EXPECT_TRUE(ok) << type;
  ImageBytes bytes(buffer, buffer + size);
  // The buffer belongs to the caller and was allocated by GLib, so it is freed with g_free once
  // its bytes are copied.
  g_free(buffer);
  return bytes;
}

Pixbuf decoded(const ImageBytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  // Closing tells the loader that no more bytes follow, and it must come before the result is
  // fetched.
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf, so a reference of our own is taken before the loader is released.
  // Input that cannot be read gives a null result, which callers have to check.
  Pixbuf out(p ? GDK_PIXBUF(g_object_ref(p)) : nullptr);
  g_object_unref(loader);
  return out;
}

// An EXIF block with the orientation, a location directory and a camera note.
ImageBytes exifWithLocation(int orientation) {
  // Offsets count from the first byte of this block. The location directory sits at 38 because 8
  // header bytes, 2 for the entry count, 2 entries of 12 and a 4-byte link come before it. Another
  // entry would move it, and the stored 38 with it.
  ImageBytes tiff = {'M',  'M',  0,    42,   0, 0, 0, 8, 0,   2,  // two entries
                     0x01, 0x12, 0,    3,    0, 0, 0, 1, 0,   static_cast<uint8_t>(orientation),
                     0,    0,    0x88, 0x25, 0, 4, 0, 0, 0,   1,
                     0,    0,    0,    38,          // location directory at 38
                     0,    0,    0,    0,    0, 1,  // location: latitude reference "N"
                     0,    1,    0,    2,    0, 0, 0, 2, 'N', 0,
                     0,    0,    0,    0,    0, 0};
  const std::string note = "LAT52.5200-LON13.4050";
  tiff.insert(tiff.end(), note.begin(), note.end());
  ImageBytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // A JPEG segment's length includes its own two bytes but not the marker, and the high byte comes
  // first. Here 10 + 56 + 21 = 87 bytes in all give 85.
  size_t length = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(length >> 8);
  app1[3] = static_cast<uint8_t>(length);
  return app1;
}

ImageBytes withExif(ImageBytes jpeg, int orientation) {
  ImageBytes app1 = exifWithLocation(orientation);
  // The first two bytes are the marker that opens a JPEG file, and the block has to follow it.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// Searches the raw bytes, so it finds text only where the file stores it uncompressed.
bool contains(const ImageBytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

NoteImageEncoding encode(ImageBytes bytes, NoteImagePlatformDecoder decoder = {}) {
  useNoteImageCodecs(&pictureCodecs());
  return blockOn(encodeNoteImage(std::move(bytes), std::move(decoder)));
}

struct Stored {
  std::string mime;
  ImageBytes bytes;
};
Stored storedOf(const NoteImageEncoding& encoding) {
  EXPECT_TRUE(encoding.dataUri) << "refused";
  // EXPECT lets the test go on, so the early return is what keeps an absent URI from being read
  // below.
  if (!encoding.dataUri) return {};
  const std::string& uri = *encoding.dataUri;
  size_t semicolon = uri.find(';');
  auto bytes = decodeBase64(uri.substr(*dataUriPrefixLength(uri)));
  // The reported size is that of the decoded picture, not of the longer base64 text.
  EXPECT_EQ(static_cast<int64_t>(bytes->size()), encoding.imageBytes);
  // The type lies between "data:", five characters, and the first semicolon. In
  // "data:image/png;base64," the semicolon is at 14, so 9 characters are taken.
  return {uri.substr(5, semicolon - 5), *bytes};
}

TEST(NoteImageEncoderTest, RefusesEmptyHugeAndBrokenInput) {
  EXPECT_EQ(encode({}).refusal, NoteImageRefusal::unreadable);
  // One byte over the limit. The zeros are no picture either, yet the answer is tooLarge, so the
  // size decides before the format does.
  EXPECT_EQ(encode(ImageBytes(kLargestNoteImageInput + 1, 0)).refusal, NoteImageRefusal::tooLarge);
  EXPECT_EQ(encode(ImageBytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}).refusal,
            NoteImageRefusal::unreadable);

  ImageBytes png = encoded(picture(300, 200, false, true).get(), "png");
  // The header survives the cut, so the damage can only be noticed further into the file.
  png.resize(png.size() / 2);
  EXPECT_EQ(encode(png).refusal, NoteImageRefusal::unreadable);
  ImageBytes jpeg = encoded(picture(300, 200, false, true).get(), "jpeg", "90");
  jpeg.resize(jpeg.size() / 2);
  EXPECT_EQ(encode(jpeg).refusal, NoteImageRefusal::unreadable);

  // 8000 x 8000 is refused from its header; the pixels are never there to decode.
  ImageBytes header = encoded(picture(1, 1).get(), "png");
  // A PNG header stores width and height as four bytes each, highest first: 0x1F40 is 8000.
  header[16] = 0, header[17] = 0, header[18] = 0x1F, header[19] = 0x40;  // width 8000
  header[20] = 0, header[21] = 0, header[22] = 0x1F, header[23] = 0x40;  // height 8000
  // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, and is stored
  // right after them at 29. Left as it was, it would mark the header as damaged, and the refusal
  // could come from that and not from the size.
  uLong crc = crc32(0L, &header[12], 17);
  for (int i = 0; i < 4; ++i) header[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  EXPECT_EQ(encode(header).refusal, NoteImageRefusal::tooLarge);
}

TEST(NoteImageEncoderTest, KeepsSmallPicturesAsTheyAre) {
  ImageBytes png = encoded(picture(1200, 800).get(), "png");
  ASSERT_LE(png.size(), kLargestStoredNoteImage);
  Stored stored = storedOf(encode(png));
  EXPECT_EQ(stored.mime, "image/png");
  // Byte for byte the same file: a picture within the limits is not encoded again.
  EXPECT_EQ(stored.bytes, png);

  ImageBytes bmp = encoded(picture(40, 30).get(), "bmp");
  EXPECT_EQ(storedOf(encode(bmp)).mime, "image/bmp");
}

TEST(NoteImageEncoderTest, ShrinksLargePhotosToTheLongestSide) {
  // The longer side becomes 1600 and the other follows: 3000 * 1600 / 4000 = 1200. For the strip
  // of 1 x 50000 the width would come to 0.032, and it has to stay at least 1.
  for (auto [w, h, ew, eh] :
       {std::tuple{4000, 3000, 1600, 1200}, {3000, 4000, 1200, 1600}, {1, 50000, 1, 1600}}) {
    ImageBytes input = h == 50000 ? encoded(picture(w, h).get(), "png")
                                  : encoded(picture(w, h).get(), "jpeg", "80");
    Stored stored = storedOf(encode(input));
    Pixbuf out = decoded(stored.bytes);
    ASSERT_TRUE(out);
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), ew);
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), eh);
    EXPECT_LE(stored.bytes.size(), kLargestStoredNoteImage);
  }
}

TEST(NoteImageEncoderTest, TransparentPngThatNeedsJpegTurnsWhite) {
  ImageBytes png = encoded(picture(1300, 1000, true, true).get(), "png");
  // Both sides are below 1600, so only the byte size can force a new encoding. The noise makes the
  // PNG that large.
  ASSERT_GT(png.size(), kLargestStoredNoteImage);
  Stored stored = storedOf(encode(png));
  EXPECT_EQ(stored.mime, "image/jpeg");
  Pixbuf out = decoded(stored.bytes);
  // Row 100, column 50 lies in the transparent left half. Its own red is at most 7 + 63 = 70, so
  // values near 255 show that it was blended onto white; the slack down to 245 allows for JPEG
  // loss.
  const guint8* px = gdk_pixbuf_read_pixels(out.get()) + 100 * gdk_pixbuf_get_rowstride(out.get()) +
                     50 * gdk_pixbuf_get_n_channels(out.get());
  EXPECT_GE(px[0], 245);
  EXPECT_GE(px[1], 245);
  EXPECT_GE(px[2], 245);
}

TEST(NoteImageEncoderTest, RotatedPhotosAreTurnedAndLoseTheirLocation) {
  // Large: re-encoded with the rotation applied to the pixels and no metadata at all.
  ImageBytes large = withExif(encoded(picture(2000, 1000).get(), "jpeg", "80"), 6);
  Stored turned = storedOf(encode(large));
  Pixbuf out = decoded(turned.bytes);
  // Orientation 6 is a quarter turn: 2000 x 1000 becomes 1000 x 2000 and is then shrunk to 800 x
  // 1600.
  EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 800);
  EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 1600);
  EXPECT_FALSE(contains(turned.bytes, "Exif"));

  // Small: kept as it is, but only the orientation is left of its metadata.
  ImageBytes small = withExif(encoded(picture(300, 200).get(), "jpeg", "80"), 6);
  // Makes sure the location text was there to begin with, or its absence below would prove
  // nothing.
  ASSERT_TRUE(contains(small, "LAT52.5200"));
  Stored kept = storedOf(encode(small));
  EXPECT_EQ(kept.mime, "image/jpeg");
  EXPECT_FALSE(contains(kept.bytes, "LAT52.5200"));
  EXPECT_EQ(exifOrientationOf(ImageFormat::jpeg, kept.bytes), 6);
  Pixbuf same = decoded(kept.bytes);
  // The pixels of a kept file are not turned, so its width stays 300, and the orientation must
  // remain for viewers to turn it.
  EXPECT_EQ(gdk_pixbuf_get_width(same.get()), 300);

  // Orientation 1 leaves no EXIF block behind.
  Stored plain = storedOf(encode(withExif(encoded(picture(30, 20).get(), "jpeg"), 1)));
  EXPECT_FALSE(contains(plain.bytes, "Exif"));
}

TEST(NoteImageEncoderTest, EveryOrientationTurnsThePixelsTheRightWay) {
  // Red grows to the right of the photo and green downwards: the top left pixel of the stored
  // picture and its shape tell which of the eight ways it was turned.
  struct Case {
    int orientation;
    bool quarterTurn, redHigh, greenHigh;
  };
  // Example: orientation 6 brings the photo's bottom left corner to the top left, where red is low
  // and green is high.
  for (Case c : {Case{1, false, false, false},
                 {2, false, true, false},
                 {3, false, true, true},
                 {4, false, false, true},
                 {5, true, false, false},
                 {6, true, false, true},
                 {7, true, true, true},
                 {8, true, true, false}}) {
    SCOPED_TRACE(c.orientation);
    ImageBytes photo = withExif(encoded(picture(2000, 1000).get(), "jpeg", "90"), c.orientation);
    Pixbuf out = decoded(storedOf(encode(photo)).bytes);
    ASSERT_TRUE(out);
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), c.quarterTurn ? 800 : 1600);
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), c.quarterTurn ? 1600 : 800);
    // Reads pixel (2, 2), close to the corner, where each colour is near 0 or near 199, far enough
    // from 100 for JPEG loss not to matter.
    const guint8* px = gdk_pixbuf_read_pixels(out.get()) + 2 * gdk_pixbuf_get_rowstride(out.get()) +
                       2 * gdk_pixbuf_get_n_channels(out.get());
    EXPECT_EQ(px[0] > 100, c.redHigh) << int{px[0]};
    EXPECT_EQ(px[1] > 100, c.greenHigh) << int{px[1]};
  }
}

TEST(NoteImageEncoderTest, MetadataIsStrippedFromKeptPngAndWebp) {
  ImageBytes png = encoded(picture(30, 20).get(), "png");
  // A text chunk after the header: "tEXt" with a location comment.
  const std::string text = "CommentGPS 52.52N";
  ImageBytes chunk = {0, 0, 0, static_cast<uint8_t>(text.size()), 't', 'E', 'X', 't'};
  chunk.insert(chunk.end(), text.begin(), text.end());
  chunk.insert(chunk.end(), {0, 0, 0, 0});  // the crc is not checked by the reader of kept files
  // Offset 33 is just past the 8-byte signature and the 25-byte header chunk.
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  auto stripped = withoutMetadata(ImageFormat::png, png);
  ASSERT_TRUE(stripped);
  EXPECT_FALSE(contains(*stripped, "GPS"));
  EXPECT_TRUE(decoded(*stripped));

  // A WebP with the extended header, an EXIF chunk and an XMP chunk.
  ImageBytes webp = {'R', 'I', 'F', 'F', 0,   0,   0,    0, 'W', 'E', 'B', 'P', 'V', 'P',
                     '8', 'X', 10,  0,   0,   0,   0x0C, 0, 0,   0,   0,   0,   0,   0,
                     0,   0,   'X', 'M', 'P', ' ', 4,    0, 0,   0,   'G', 'P', 'S', '!',
                     'E', 'X', 'I', 'F', 3,   0,   0,    0, 'g', 'p', 's', 0};
  // The size field leaves out the first 8 bytes: 54 - 8 = 46 fits into its lowest byte, which
  // comes first.
  webp[4] = static_cast<uint8_t>(webp.size() - 8);
  auto bare = withoutMetadata(ImageFormat::webp, webp);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(contains(*bare, "GPS"));
  EXPECT_FALSE(contains(*bare, "EXIF"));
  // Byte 20 holds the flags that announce EXIF and XMP. They must be cleared along with the
  // chunks, or the header would promise data that is gone.
  EXPECT_EQ((*bare)[20] & 0x0C, 0);
  EXPECT_EQ((*bare)[4], bare->size() - 8);
}

TEST(NoteImageEncoderTest, WebpPicturesAreAccepted) {
  Pixbuf p = picture(64, 48);
  gchar* buffer = nullptr;
  gsize size = 0;
  // Not each gdk-pixbuf installation can write WebP, so a failed save skips the test.
  if (!gdk_pixbuf_save_to_buffer(p.get(), &buffer, &size, "webp", nullptr, nullptr)) {
    GTEST_SKIP() << "no WebP writer";
  }
  ImageBytes webp(buffer, buffer + size);
  g_free(buffer);
  Stored stored = storedOf(encode(webp));
  EXPECT_EQ(stored.mime, "image/webp");
}

TEST(NoteImageEncoderTest, OtherFormatsGoThroughThePlatformDecoder) {
  ImageBytes unknown = {'P', '6', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n'};
  // The pixels of a 2 x 2 picture, 3 bytes each.
  unknown.resize(unknown.size() + 12, 0x80);
  int calls = 0;
  NoteImagePlatformDecoder fake = [&](ImageBytes,
                                      int longest) -> Task<std::optional<NoteImageRgba>> {
    ++calls;
    // The decoder is told the longest side that will be kept.
    EXPECT_EQ(longest, 1600);
    co_return NoteImageRgba{2, 2, ImageBytes(16, 0xFF)};
  };
  EXPECT_EQ(storedOf(encode(unknown, fake)).mime, "image/jpeg");
  EXPECT_EQ(calls, 1);

  NoteImagePlatformDecoder throwing = [](ImageBytes, int) -> Task<std::optional<NoteImageRgba>> {
    throw std::runtime_error("codec");
    // Never reached, but co_return makes the lambda a coroutine. The exception then arises inside
    // the task and not in the plain call.
    co_return std::nullopt;
  };
  EXPECT_EQ(encode(unknown, throwing).refusal, NoteImageRefusal::unreadable);
  NoteImagePlatformDecoder shortPixels = [](ImageBytes, int) -> Task<std::optional<NoteImageRgba>> {
    // A 4 x 4 picture needs 64 bytes, so these 10 must be refused before the pixels are read.
    co_return NoteImageRgba{4, 4, ImageBytes(10, 0)};
  };
  EXPECT_EQ(encode(unknown, shortPixels).refusal, NoteImageRefusal::unreadable);
  // The default decoder reads what the image library knows (here a PNM).
  EXPECT_EQ(storedOf(encode(unknown)).mime, "image/jpeg");
}

}  // namespace
}  // namespace quorvel::testing
