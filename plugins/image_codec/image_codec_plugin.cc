/*
 * Each registration makes a new gdk-pixbuf codec and adds it to the registrar as the
 * ImageCodecFacade.
 */
#include "plugins/image_codec/image_codec_plugin.h"

#include "plugins/image_codec/pixbuf_image_codec.h"

namespace quorvel {

void registerImageCodecPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<ImageCodecFacade>(makePixbufImageCodec());
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerImageCodecPlugin)
