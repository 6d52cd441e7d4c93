/*
 * Looks up desktop services in one plugin registry shared by the whole process. Only a plain
 * pointer to it is kept, so its owner must keep it alive while lookups can still happen. The
 * pointer is read at each call, and without a registry the answer is null.
 */
#include "app/ui/components/common/desktop_facades.h"

#include "app/services/desktop/deep_link_stream.h"
#include "toolkit/facades/audio_player_facade.h"
#include "toolkit/facades/audio_recorder_facade.h"
#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/facades/launch_facade.h"
#include "toolkit/facades/url_opener_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::ui {
namespace {

// Answers a reference to the pointer itself, so that the setter can assign through it.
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

DeepLinkStream* desktopDeepLinks() {
  const PluginRegistry* registry = sharedRegistry();
  // Has to come before the static below, which is initialised only once: a call made too early
  // answers null and leaves the stream to be built by a later one. Once built, the stream stays
  // the same even if another registry is given.
  if (!registry) return nullptr;
  // Never freed: the facade may still hold its handler while the process winds down.
  static DeepLinkStream* links = new DeepLinkStream(registry->find<LaunchFacade>());
  return links;
}

std::shared_ptr<AudioRecorderFacade> desktopAudioRecorder() {
  const PluginRegistry* registry = sharedRegistry();
  return registry ? registry->find<AudioRecorderFacade>() : nullptr;
}

std::shared_ptr<AudioPlayerFacade> desktopAudioPlayer() {
  const PluginRegistry* registry = sharedRegistry();
  return registry ? registry->find<AudioPlayerFacade>() : nullptr;
}

}  // namespace quorvel::ui
