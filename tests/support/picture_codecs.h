#pragma once

#include "plugins/image_codec/pixbuf_image_codec.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {

// A registry with the image plugin's codec, as the application has it: pictures are read and
// written for real. The test binary compiles the codec in (tests/CMakeLists.txt).
inline const PluginRegistry& pictureCodecs() {
  static const PluginRegistry registry = [] {
    PluginRegistry codecs;
    codecs.add<ImageCodecFacade>(makePixbufImageCodec());
    return codecs;
  }();
  return registry;
}

}  // namespace quorvel::testing
