#include "host/plugin_registrant.h"

#include <memory>
#include <vector>

#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/audio_recorder/audio_recorder_plugin.h"
#include "plugins/display/display_plugin.h"
#include "plugins/file_dialog/file_dialog_plugin.h"
#include "plugins/gtk_integration/gtk_integration_plugin.h"
#include "plugins/image_codec/image_codec_plugin.h"
#include "plugins/printing/printing_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/tray/tray_plugin.h"
#include "plugins/url_opener/url_opener_plugin.h"
#include "plugins/window_effects/window_effects_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {

void registerPlugins(ToolkitView* view) {
  struct Plugin {
    const char* name;
    void (*registerWith)(PluginRegistrar&);
  };
  static constexpr Plugin kPlugins[] = {
      {"audio_player", registerAudioPlayerPlugin},
      {"file_dialog", registerFileDialogPlugin},
      {"window_effects", registerWindowEffectsPlugin},
      {"secure_storage", registerSecureStoragePlugin},
      {"gtk_integration", registerGtkIntegrationPlugin},
      {"printing", registerPrintingPlugin},
      {"audio_recorder", registerAudioRecorderPlugin},
      {"display", registerDisplayPlugin},
      {"tray", registerTrayPlugin},
      {"url_opener", registerUrlOpenerPlugin},
      {"window_manager", registerWindowManagerPlugin},
      {"image_codec", registerImageCodecPlugin},
  };
  std::vector<std::unique_ptr<PluginRegistrar>> registrars;
  for (const auto& plugin : kPlugins) {
    registrars.push_back(toolkit_view_get_registrar_for_plugin(view, plugin.name));
    plugin.registerWith(*registrars.back());
  }
}

}  // namespace quorvel
