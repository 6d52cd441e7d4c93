#pragma once

#include <memory>

namespace quorvel {
class DeepLinkStream;
class AudioRecorderFacade;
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
// The links the desktop hands the application, one stream for the whole process; null before the
// entry gave the plugins.
DeepLinkStream* desktopDeepLinks();

std::shared_ptr<AudioRecorderFacade> desktopAudioRecorder();

std::shared_ptr<AudioPlayerFacade> desktopAudioPlayer();

}  // namespace quorvel::ui
