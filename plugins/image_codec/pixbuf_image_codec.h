#pragma once

#include <memory>

#include "toolkit/facades/image_codec_facade.h"

namespace quorvel {

// ImageCodecFacade over gdk-pixbuf. Needs no display (no GTK here), so tests use it directly.
std::shared_ptr<ImageCodecFacade> makePixbufImageCodec();

}  // namespace quorvel
