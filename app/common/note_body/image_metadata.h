#pragma once

#include <optional>
#include <string_view>

#include "app/common/note_body/note_images.h"

namespace quorvel {

// The picture formats a note stores as they are when they are small enough.
enum class ImageFormat { png, jpeg, gif, webp, bmp };

// By the file's first bytes; none for other formats.
std::optional<ImageFormat> sniffImageFormat(const ImageBytes& bytes);
std::string_view mimeTypeOf(ImageFormat format);

// The EXIF orientation (1 to 8) the file carries; 1 when it carries none.
int exifOrientationOf(ImageFormat format, const ImageBytes& bytes);

// The same picture without metadata (text, comments, location, camera details, thumbnails and
// extension data) except its orientation; pixels, colour profile and animation are untouched.
// None when the file's structure cannot be followed.
std::optional<ImageBytes> withoutMetadata(ImageFormat format, const ImageBytes& bytes);

// A GIF cut after its first picture, so that decoding never holds the frames of an animation.
std::optional<ImageBytes> gifFirstFrame(const ImageBytes& bytes);

}  // namespace quorvel
