#include "host/plugin_registrant.h"

#include <iterator>
#include <string>

#include "toolkit/error_reporting.h"
#include "toolkit/facades/audio_player_facade.h"
#include "toolkit/facades/audio_recorder_facade.h"
#include "toolkit/facades/display_facade.h"
#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/facades/image_codec_facade.h"
#include "toolkit/facades/printing_facade.h"
#include "toolkit/facades/secure_storage_facade.h"
#include "toolkit/facades/tray_facade.h"
#include "toolkit/facades/url_opener_facade.h"
#include "toolkit/facades/window_effects_facade.h"
#include "toolkit/facades/window_manager_facade.h"
#include "toolkit/library_on_demand.h"
#include "toolkit/plugin_registrar.h"
#include "toolkit/toolkit_project.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

struct Plugin {
  const char* name;
  // The facade whose first lookup opens the plugin; null for one opened with the window.
  const char* facade;
};

// The launch integration opens with the window: the launch hands over its own links right after.
constexpr Plugin kPlugins[] = {
    {"audio_player", AudioPlayerFacade::kName},
    {"file_dialog", FileDialogFacade::kName},
    {"window_effects", WindowEffectsFacade::kName},
    {"secure_storage", SecureStorageFacade::kName},
    {"gtk_integration", nullptr},
    {"printing", PrintingFacade::kName},
    {"audio_recorder", AudioRecorderFacade::kName},
    {"display", DisplayFacade::kName},
    {"tray", TrayFacade::kName},
    {"url_opener", UrlOpenerFacade::kName},
    {"window_manager", WindowManagerFacade::kName},
    {"image_codec", ImageCodecFacade::kName},
};

constexpr char kEntry[] = "quorvel_plugin_register";

}  // namespace

PluginLibraries::PluginLibraries() {
  const std::string folder = ToolkitProject::executableDirectory() + "/lib/";
  for (const Plugin& plugin : kPlugins) {
    libraries_.push_back(
        std::make_unique<LibraryOnDemand>(folder + "libquorvel_" + plugin.name + "_plugin.so"));
  }
  opened_.assign(libraries_.size(), false);
}

PluginLibraries::~PluginLibraries() {
  if (ahead_.joinable()) ahead_.join();
}

void PluginLibraries::registerWith(ToolkitView* view) {
  for (size_t i = 0; i < std::size(kPlugins); ++i) {
    if (kPlugins[i].facade == nullptr) {
      open(view, i);
    } else {
      toolkit_view_get_plugin_registry(view).addOnFirstLookup(kPlugins[i].facade,
                                                              [this, view, i] { open(view, i); });
    }
  }
  toolkit_view_add_after_start_callback(view, [this] { loadAhead(); });
}

void PluginLibraries::open(ToolkitView* view, size_t plugin) {
  opened_[plugin] = true;
  void (*entry)(PluginRegistrar&) = nullptr;
  // A plugin that does not load leaves its facade missing, as a missing native plugin does.
  if (!libraries_[plugin]->bind(entry, kEntry)) {
    reportError(std::string("while opening the plugin ") + kPlugins[plugin].name,
                libraries_[plugin]->failure());
    return;
  }
  entry(*toolkit_view_get_registrar_for_plugin(view, kPlugins[plugin].name));
}

void PluginLibraries::loadAhead() {
  if (ahead_.joinable()) return;
  // Those opened already are left out; one opened while the thread loads it waits for that load.
  std::vector<LibraryOnDemand*> ahead;
  for (size_t i = 0; i < libraries_.size(); ++i) {
    if (!opened_[i]) ahead.push_back(libraries_[i].get());
  }
  ahead_ = std::thread([ahead = std::move(ahead)] {
    for (LibraryOnDemand* library : ahead) library->loadStepwise();
  });
}

}  // namespace quorvel
