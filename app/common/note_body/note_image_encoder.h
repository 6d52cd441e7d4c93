#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/common/note_body/note_images.h"

namespace quorvel {

class ImageCodecFacade;
class PluginRegistry;

inline constexpr size_t kLargestNoteImageInput = 41'943'040;  // 40 MiB
inline constexpr int kLongestNoteImageSide = 1600;
inline constexpr int64_t kMostDecodedNoteImagePixels = 60'000'000;
inline constexpr size_t kLargestStoredNoteImage = 1'048'576;  // 1 MiB

enum class NoteImageRefusal { unreadable, tooLarge };

// Exactly one of `dataUri` and `refusal` is present.
struct NoteImageEncoding {
  std::optional<std::string> dataUri;
  int64_t imageBytes = 0;
  std::optional<NoteImageRefusal> refusal;
};

// Bytes and MIME type on success; a refusal; or neither: the format is left to the platform
// decoder.
struct PreparedNoteImage {
  ImageBytes bytes;
  std::string mimeType;
  std::optional<NoteImageRefusal> refusal;
};

// Pixels as red, green, blue, alpha bytes, row after row without padding.
struct NoteImageRgba {
  int width = 0;
  int height = 0;
  ImageBytes rgba;
};

// (bytes, longest side) -> decoded pixels at most that large, or none.
using NoteImagePlatformDecoder =
    std::function<Task<std::optional<NoteImageRgba>>(ImageBytes bytes, int longestSide)>;

// Where the pictures' codec comes from: the image plugin's facade in `registry` (the embedder's,
// or one a test fills). Without one every picture is refused as unreadable.
void useNoteImageCodecs(const PluginRegistry* registry);
// The codec of that registry, or null.
std::shared_ptr<ImageCodecFacade> noteImageCodec();

// A picture file as a data URI for a note: at most 1600 pixels on its longer side and 1 MiB,
// stored as it is when already small (its metadata other than orientation removed), else
// re-encoded. Decoding and encoding run on a worker. A bad picture is refused, never thrown.
Task<NoteImageEncoding> encodeNoteImage(ImageBytes bytes,
                                        NoteImagePlatformDecoder platformDecoder = {});

// The steps of encodeNoteImage, run on a worker by it (blocking; callable from any thread).
PreparedNoteImage prepareNoteImageBytes(ImageCodecFacade& codec, const ImageBytes& bytes);
PreparedNoteImage encodeNoteImageRgba(ImageCodecFacade& codec, const NoteImageRgba& image);
// The fallback decoder: any other raster format the codec knows, scaled to fit.
std::optional<NoteImageRgba> decodeNoteImageBlocking(ImageCodecFacade& codec,
                                                     const ImageBytes& bytes, int longestSide);
Task<std::optional<NoteImageRgba>> decodeNoteImageWithEngine(ImageBytes bytes, int longestSide);

}  // namespace quorvel
