/*
 * Recognises a picture's format from its leading bytes, reads its EXIF orientation and rebuilds
 * the file without the blocks that carry metadata. withoutMetadata is the main path:
 * exifOrientationOf runs first, then the function for the format copies the blocks worth keeping
 * into a new buffer and, for JPEG, PNG and WebP, can add a minimal EXIF block when the orientation
 * is not 1. Blocks are copied as bytes and not decoded, so the pixels stay as they were. The
 * rebuilding functions return none when lengths or markers do not add up, while the orientation
 * readers fall back to 1.
 */
#include "app/common/note_body/image_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvel {
namespace {

// These readers check no bounds: the caller makes sure that two or four bytes are there.
uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
// Each byte is widened before the shift; a plain p[3] << 24 would be done in int, where a byte of
// 0x80 or more does not fit.
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void putBe32(ImageBytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putLe32(ImageBytes& out, uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// The source must not lie inside `out`, because growing the vector may move its storage during the
// insert.
void append(ImageBytes& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

bool startsWith(const uint8_t* p, size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// The orientation tag of a TIFF structure (the body of EXIF data); 1 when absent or odd.
int tiffOrientation(const uint8_t* p, size_t size) {
  if (size < 8) return 1;
  bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? uint32_t{p[at]} | (uint32_t{p[at + 1]} << 8) : be16(p + at);
  };
  auto u32 = [&](size_t at) -> uint32_t { return little ? le32(p + at) : be32(p + at); };
  if (u16(2) != 42) return 1;
  size_t ifd = u32(4);
  // The first test keeps size - ifd from wrapping around when the offset points past the end.
  if (ifd > size || size - ifd < 2) return 1;
  size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    size_t entry = ifd + 2 + i * 12;
    // The count comes from the file, so every entry is checked against the real size before it is
    // read.
    if (entry + 12 > size) return 1;
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
      // order, so reading two bytes at offset 8 works for both.
      uint32_t value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// A TIFF structure that holds nothing but the orientation.
ImageBytes orientationOnlyTiff(int orientation) {
  // Always 26 bytes: 8 of header, 2 of entry count, one 12-byte entry and 4 for the next
  // directory's offset. The first two zeros of the last row still belong to the entry, padding its
  // value to four bytes.
  return {'M',  'M',  0, 42, 0, 0, 0, 8,  // header, first directory at 8
          0,    1,                        // one entry
          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<uint8_t>(orientation),
          0,    0,    0, 0,  0, 0};  // no further directory
}

// The length is given because a view built from the bare literal would stop at the first zero byte
// and match only "Exif".
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// --- JPEG ---

struct JpegSegment {
  uint8_t marker;
  size_t start, end;  // the whole segment, marker included
};

// Walks the segments before the image data and takes the first EXIF one. A broken length ends the
// walk with 1, not an error; jpegWithoutMetadata does the strict check.
int jpegOrientation(const ImageBytes& b) {
  size_t at = 2;
  while (at + 4 <= b.size() && b[at] == 0xFF) {
    uint8_t marker = b[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes but not the marker, so the payload has length - 2 bytes
    // and the next segment starts at at + 2 + length.
    size_t length = be16(&b[at + 2]);
    if (length < 2 || at + 2 + length > b.size()) break;
    const uint8_t* payload = &b[at + 4];
    if (marker == 0xE1 && startsWith(payload, length - 2, kExifHeader)) {
      return tiffOrientation(payload + 6, length - 2 - 6);
    }
    at += 2 + length;
  }
  return 1;
}

std::optional<ImageBytes> jpegWithoutMetadata(const ImageBytes& b, int orientation) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  ImageBytes out;
  out.reserve(b.size());
  out.insert(out.end(), {0xFF, 0xD8});
  // Orientation 1 means the same as no tag, so it counts as written and no EXIF segment is added.
  bool orientationWritten = orientation == 1;
  auto writeOrientation = [&] {
    if (orientationWritten) return;
    ImageBytes tiff = orientationOnlyTiff(orientation);
    // 2 + 6 + 26 = 34, stored as 0x00 0x22; the marker itself is not counted.
    size_t length = 2 + kExifHeader.size() + tiff.size();
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length & 0xFF)});
    append(out, reinterpret_cast<const uint8_t*>(kExifHeader.data()), kExifHeader.size());
    append(out, tiff.data(), tiff.size());
    orientationWritten = true;
  };
  size_t at = 2;
  while (true) {
    while (at < b.size() && b[at] == 0xFF && at + 1 < b.size() && b[at + 1] == 0xFF) ++at;  // fill
    // Running out of data before the end marker lands here too, so a truncated file gives none.
    if (at + 2 > b.size() || b[at] != 0xFF) return std::nullopt;
    uint8_t marker = b[at + 1];
    if (marker == 0xD9) {
      writeOrientation();
      out.insert(out.end(), {0xFF, 0xD9});
      return out;  // anything after the end (trailers, appended pictures) is dropped
    }
    // Restart markers and 0x01 stand alone. Without this branch the two bytes after them would be
    // taken for a length.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      out.insert(out.end(), {0xFF, marker});
      at += 2;
      continue;
    }
    if (at + 4 > b.size()) return std::nullopt;
    size_t length = be16(&b[at + 2]);
    if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
    size_t end = at + 2 + length;
    const uint8_t* payload = &b[at + 4];
    bool keep = true;
    // 0xEE is left out on purpose of the ranges: Adobe's segment there tells decoders which colour
    // transform to apply, and dropping it can change the colours.
    if (marker == 0xFE || marker == 0xE1 || (marker >= 0xE3 && marker <= 0xED) || marker == 0xEF) {
      keep = false;  // comments, EXIF/XMP, IPTC and vendor blocks
    } else if (marker == 0xE2) {
      keep = startsWith(payload, length - 2, std::string_view("ICC_PROFILE\0", 12));
    } else if (marker == 0xE0) {
      keep = startsWith(payload, length - 2, std::string_view("JFIF\0", 5));  // not JFXX thumbnails
    }
    if (marker != 0xE0) writeOrientation();  // after JFIF, which must come first
    if (keep) append(out, &b[at], end - at);
    at = end;
    // The length of a scan header covers the header only; the compressed data after it has no
    // length and must be searched for its end.
    if (marker == 0xDA) {
      // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
      size_t i = at;
      // FF 00 and FF D3 are stepped over as data. In FF FF D9 the first FF is stepped over as fill
      // and the search stops at FF D9.
      while (i + 1 < b.size()) {
        if (b[i] == 0xFF && b[i + 1] != 0x00 && !(b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7) &&
            b[i + 1] != 0xFF)
          break;
        ++i;
      }
      if (i + 1 >= b.size()) return std::nullopt;
      append(out, &b[at], i - at);
      // Stays on the marker found, so the outer loop handles further tables and scans, as
      // progressive files have them.
      at = i;
    }
  }
}

// --- PNG ---

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Calls visit(type, start, end) with the bounds of the whole chunk: 4 bytes of length, 4 of type,
// the data and 4 of checksum. True means that IEND was reached or the visitor stopped the walk by
// returning false; false means a wrong signature, a bad length or no IEND.
template <typename F>
bool forEachPngChunk(const ImageBytes& b, F&& visit) {
  if (b.size() < 8 || std::memcmp(b.data(), kPngSignature, 8) != 0) return false;
  size_t at = 8;
  while (at + 12 <= b.size()) {
    size_t length = be32(&b[at]);
    // Compared by subtraction, which cannot wrap here because the loop condition guarantees at +
    // 12 <= size.
    if (length > b.size() - at - 12) return false;
    std::string_view type(reinterpret_cast<const char*>(&b[at + 4]), 4);
    if (!visit(type, at, at + 12 + length)) return true;
    if (type == "IEND") return true;
    at += 12 + length;
  }
  return false;
}

int pngOrientation(const ImageBytes& b) {
  int orientation = 1;
  forEachPngChunk(b, [&](std::string_view type, size_t start, size_t end) {
    // The data starts after length and type, and 12 bytes of the chunk are not data.
    if (type == "eXIf") orientation = tiffOrientation(&b[start + 8], end - start - 12);
    return type != "IDAT";
  });
  return orientation;
}

std::optional<ImageBytes> pngWithoutMetadata(const ImageBytes& b, int orientation) {
  static constexpr std::string_view kKept[] = {"tRNS", "gAMA", "cHRM", "sRGB", "iCCP",
                                               "sBIT", "bKGD", "pHYs", "hIST", "acTL",
                                               "fcTL", "fdAT", "cICP", "mDCv", "cLLi"};
  ImageBytes out(std::begin(kPngSignature), std::end(kPngSignature));
  out.reserve(b.size());
  bool ended = false;
  bool ok = forEachPngChunk(b, [&](std::string_view type, size_t start, size_t end) {
    // PNG marks chunks a decoder must understand with an upper-case first letter. These are all
    // kept; of the optional ones only those in kKept, which affect colour, transparency, size or
    // animation. Whole chunks are copied, so their checksums stay right.
    bool critical = type[0] >= 'A' && type[0] <= 'Z';
    if (critical || std::find(std::begin(kKept), std::end(kKept), type) != std::end(kKept)) {
      append(out, &b[start], end - start);
    }
    // Placed right after IHDR, which has to be the first chunk, and so ahead of the image data.
    if (type == "IHDR" && orientation != 1) {
      ImageBytes tiff = orientationOnlyTiff(orientation);
      size_t chunkStart = out.size();
      putBe32(out, static_cast<uint32_t>(tiff.size()));
      out.insert(out.end(), {'e', 'X', 'I', 'f'});
      append(out, tiff.data(), tiff.size());
      // The checksum covers type and data but not the length field: 4 + 26 = 30 bytes.
      uLong crc = crc32(0L, &out[chunkStart + 4], static_cast<uInt>(4 + tiff.size()));
      putBe32(out, static_cast<uint32_t>(crc));
    }
    if (type == "IEND") ended = true;
    return true;
  });
  if (!ok || !ended) return std::nullopt;
  return out;
}

// --- WebP ---

template <typename F>
bool forEachWebpChunk(const ImageBytes& b, F&& visit) {
  if (b.size() < 12 || !startsWith(b.data(), 4, "RIFF") || !startsWith(&b[8], 4, "WEBP"))
    return false;
  // Bytes after the size declared in the RIFF header are ignored, and a declared size beyond the
  // buffer is cut to it.
  size_t end = std::min<size_t>(b.size(), size_t{le32(&b[4])} + 8);
  size_t at = 12;
  while (at + 8 <= end) {
    size_t length = le32(&b[at + 4]);
    // Chunks are padded to an even size but the length leaves the pad byte out: length 5 takes up
    // 6 bytes.
    size_t padded = length + (length & 1);
    if (padded > end - at - 8) return false;
    visit(std::string_view(reinterpret_cast<const char*>(&b[at]), 4), at, at + 8 + padded);
    at += 8 + padded;
  }
  // One to seven bytes left over cannot form a chunk header and make the walk fail.
  return at == end;
}

int webpOrientation(const ImageBytes& b) {
  int orientation = 1;
  forEachWebpChunk(b, [&](std::string_view type, size_t start, size_t end) {
    if (type != "EXIF") return;
    const uint8_t* p = &b[start + 8];
    size_t n = end - start - 8;
    // The chunk may hold a bare TIFF structure or one behind the JPEG-style prefix; both are
    // accepted.
    if (startsWith(p, n, kExifHeader)) {
      p += 6;
      n -= 6;
    }
    orientation = tiffOrientation(p, n);
  });
  return orientation;
}

std::optional<ImageBytes> webpWithoutMetadata(const ImageBytes& b, int orientation) {
  static constexpr std::string_view kKept[] = {"VP8 ", "VP8L", "VP8X", "ALPH",
                                               "ANIM", "ANMF", "ICCP"};
  ImageBytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  // Position of the VP8X chunk in `out`. 0 can stand for "none" because `out` already starts with
  // a 12-byte header.
  size_t vp8x = 0;
  bool ok = forEachWebpChunk(b, [&](std::string_view type, size_t start, size_t end) {
    if (std::find(std::begin(kKept), std::end(kKept), type) == std::end(kKept)) return;
    if (type == "VP8X") vp8x = out.size();
    append(out, &b[start], end - start);
  });
  if (!ok) return std::nullopt;
  // The flags byte follows the 8 bytes of tag and length. A file without VP8X has no flag to
  // announce EXIF, so none is added.
  if (vp8x != 0 && out.size() >= vp8x + 9) {
    uint8_t& flags = out[vp8x + 8];
    flags &= static_cast<uint8_t>(~0x0C);  // no EXIF, no XMP
    if (orientation != 1) {
      // Must come before the inserts below: `flags` refers into `out`, and growing the vector can
      // leave it dangling.
      flags |= 0x08;
      ImageBytes tiff = orientationOnlyTiff(orientation);
      out.insert(out.end(), {'E', 'X', 'I', 'F'});
      // The size is 26, an even number, so no pad byte follows.
      putLe32(out, static_cast<uint32_t>(tiff.size()));
      append(out, tiff.data(), tiff.size());
    }
  }
  // Known only now that all chunks are in place; it replaces the four zeros and leaves out the 8
  // bytes of "RIFF" and the size itself.
  uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

// --- GIF ---

std::optional<ImageBytes> gifWithoutMetadata(const ImageBytes& b, bool firstFrameOnly) {
  if (b.size() < 13) return std::nullopt;
  size_t at = 13;
  // The low three bits give the table size: a value of 7 means 1 << 8 = 256 colours of 3 bytes,
  // 768 in all.
  if (b[10] & 0x80) at += 3u * (1u << ((b[10] & 0x07) + 1));
  if (at > b.size()) return std::nullopt;
  ImageBytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at));
  // Follows length-prefixed blocks to the zero length that ends them and returns the position
  // after it; none when the data runs out first.
  auto subBlocksEnd = [&](size_t i) -> std::optional<size_t> {
    while (i < b.size()) {
      size_t n = b[i];
      if (n == 0) return i + 1;
      i += 1 + n;
    }
    return std::nullopt;
  };
  while (at < b.size()) {
    uint8_t kind = b[at];
    if (kind == 0x3B) {
      out.push_back(0x3B);
      return out;
    }
    size_t start = at;
    bool keep = true;
    if (kind == 0x21) {
      if (at + 2 > b.size()) return std::nullopt;
      uint8_t label = b[at + 1];
      if (label == 0xFE) keep = false;  // comment
      if (label == 0xFF) {
        // Application data: only the looping blocks of animations.
        keep = at + 14 <= b.size() && b[at + 2] == 11 &&
               (startsWith(&b[at + 3], 11, "NETSCAPE2.0") ||
                startsWith(&b[at + 3], 11, "ANIMEXTS1.0"));
      }
      // Starting at the byte after the label works for every extension, since its fixed part is
      // itself a length-prefixed block.
      auto end = subBlocksEnd(at + 2);
      if (!end) return std::nullopt;
      at = *end;
    } else if (kind == 0x2C) {
      if (at + 10 > b.size()) return std::nullopt;
      // The image descriptor is 10 bytes long, its separator included; an optional local colour
      // table follows.
      size_t i = at + 10;
      if (b[at + 9] & 0x80) i += 3u * (1u << ((b[at + 9] & 0x07) + 1));
      i += 1;  // LZW minimum code size
      auto end = subBlocksEnd(i);
      if (!end) return std::nullopt;
      at = *end;
    } else {
      return std::nullopt;
    }
    if (keep) append(out, &b[start], at - start);
    if (kind == 0x2C && firstFrameOnly) {
      out.push_back(0x3B);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageFormat> sniffImageFormat(const ImageBytes& b) {
  const uint8_t* p = b.data();
  size_t n = b.size();
  // Sizes are tested before any byte is read, so short and empty input falls through to none.
  if (n >= 8 && std::memcmp(p, kPngSignature, 8) == 0) return ImageFormat::png;
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageFormat::jpeg;
  if (startsWith(p, n, "GIF87a") || startsWith(p, n, "GIF89a")) return ImageFormat::gif;
  if (n >= 12 && startsWith(p, n, "RIFF") && startsWith(p + 8, n - 8, "WEBP"))
    return ImageFormat::webp;
  if (startsWith(p, n, "BM")) return ImageFormat::bmp;
  return std::nullopt;
}

std::string_view mimeTypeOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "image/png";
    case ImageFormat::jpeg:
      return "image/jpeg";
    case ImageFormat::gif:
      return "image/gif";
    case ImageFormat::webp:
      return "image/webp";
    case ImageFormat::bmp:
      return "image/bmp";
  }
  return "application/octet-stream";
}

int exifOrientationOf(ImageFormat format, const ImageBytes& bytes) {
  switch (format) {
    case ImageFormat::jpeg:
      return jpegOrientation(bytes);
    case ImageFormat::png:
      return pngOrientation(bytes);
    case ImageFormat::webp:
      return webpOrientation(bytes);
    // For GIF and BMP no orientation is read.
    default:
      return 1;
  }
}

std::optional<ImageBytes> withoutMetadata(ImageFormat format, const ImageBytes& bytes) {
  int orientation = exifOrientationOf(format, bytes);
  switch (format) {
    case ImageFormat::jpeg:
      return jpegWithoutMetadata(bytes, orientation);
    case ImageFormat::png:
      return pngWithoutMetadata(bytes, orientation);
    case ImageFormat::webp:
      return webpWithoutMetadata(bytes, orientation);
    case ImageFormat::gif:
      return gifWithoutMetadata(bytes, false);
    case ImageFormat::bmp:
      // The header's file size must be there.
      if (bytes.size() < 14 || le32(&bytes[2]) > bytes.size()) return std::nullopt;
      // Returned unchanged: nothing is stripped from a BMP.
      return bytes;
  }
  return std::nullopt;
}

std::optional<ImageBytes> gifFirstFrame(const ImageBytes& bytes) {
  return gifWithoutMetadata(bytes, true);
}

}  // namespace quorvel
