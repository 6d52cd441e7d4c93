#include "app/ui/components/common/desktop_facades.h"

#include "toolkit/facades/audio_player_facade.h"
#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/facades/url_opener_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::ui {
namespace {

const PluginRegistry*& sharedRegistry() {
  static const PluginRegistry* registry = nullptr;
  return registry;
}

}  // namespace

void useDesktopFacades(const PluginRegistry* registry) { sharedRegistry() = registry; }

std::shared_ptr<FileDialogFacade> desktopFileDialog() {
  const PluginRegistry* registry = sharedRegistry();
  return registry ? registry->find<FileDialogFacade>() : nullptr;
}

std::shared_ptr<UrlOpenerFacade> desktopUrlOpener() {
  const PluginRegistry* registry = sharedRegistry();
  return registry ? registry->find<UrlOpenerFacade>() : nullptr;
}

std::shared_ptr<AudioPlayerFacade> desktopAudioPlayer() {
  const PluginRegistry* registry = sharedRegistry();
  return registry ? registry->find<AudioPlayerFacade>() : nullptr;
}

}  // namespace quorvel::ui
