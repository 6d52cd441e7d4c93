#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Decodes, scales and encodes raster pictures. Every call may run on any thread, several at once
// (pictures are decoded on workers).
class ImageCodecFacade {
 public:
  static constexpr const char* kName = "image_codec";
  virtual ~ImageCodecFacade() = default;

  using Bytes = std::vector<uint8_t>;
  // Pixels row after row without padding: red, green, blue and, with `alpha`, alpha.
  struct Raster {
    int width = 0;
    int height = 0;
    bool alpha = false;
    Bytes pixels;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };

  // `format` names a decoder ("png", "jpeg", "gif", "webp", "bmp"); empty: any the platform knows.
  // The size from the header alone, no pixels decoded; none when there is no such decoder here;
  // 0 x 0 when the header cannot be read.
  virtual std::optional<Size> readSize(const Bytes& bytes, const std::string& format) = 0;
  // The first frame, scaled while loading to `width` x `height` when both are positive.
  virtual std::optional<Raster> decode(const Bytes& bytes, const std::string& format, int width,
                                       int height) = 0;
  // Bilinear, each target pixel integrating the area it covers.
  virtual std::optional<Raster> scale(const Raster& image, int width, int height) = 0;
  // "png" or "jpeg" (`quality` 1 to 100, 0 for the encoder's own), without any metadata.
  virtual std::optional<Bytes> encode(const Raster& image, const std::string& format,
                                      int quality) = 0;
};

}  // namespace quorvel
