#pragma once

#include <memory>

namespace quorvel {
class AudioPlayerFacade;
class FileDialogFacade;
class PluginRegistry;
class UrlOpenerFacade;
}  // namespace quorvel

namespace quorvel::ui {

// The desktop services screens reach through the native plugins; given once by the entry.
void useDesktopFacades(const PluginRegistry* registry);
// Null before the entry gave the plugins, or when a plugin is missing.
std::shared_ptr<FileDialogFacade> desktopFileDialog();
std::shared_ptr<UrlOpenerFacade> desktopUrlOpener();
std::shared_ptr<AudioPlayerFacade> desktopAudioPlayer();

}  // namespace quorvel::ui
