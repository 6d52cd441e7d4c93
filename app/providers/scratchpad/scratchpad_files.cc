/*
 * Derives names, types and display texts for scratchpad files and pages. A picked name is split
 * into base and extension; the extension chooses the block type, and both parts are reduced to a
 * small ASCII set before they form a path below the assets folder. The display helpers work from
 * stored names, sizes and types and leave out whatever has nothing to show. The functions keep no
 * state.
 */
#include "app/providers/scratchpad/scratchpad_files.h"

#include <array>

#include "app/common/locale/display_texts.h"
#include "app/common/text/unicode_text.h"
#include "app/l10n/app_localizations.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel::scratchpad_files {
namespace {

bool isSafeChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Works byte by byte, so a multi-byte letter is a run of its own and gives one underscore: "a  b"
// and "aéb" both become "a_b".
std::string safeRuns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    if (isSafeChar(c)) {
      out.push_back(c);
      inRun = false;
    } else if (!inRun) {
      out.push_back('_');
      inRun = true;
    }
  }
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string sanitizeName(std::string_view name) {
  std::string safe = safeRuns(trimUnicode(name));
  return safe.empty() ? "scratchpad" : safe;
}

std::string fileNameFromPath(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extensionFromName(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A "." at the start still counts here: ".env" has the extension "env", while
  // nameWithoutExtension keeps ".env" whole.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return toLowerCase(name.substr(dot + 1));
}

std::string nameWithoutExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

ScratchpadBlockType blockTypeForExtension(std::string_view extension) {
  struct Family {
    std::array<std::string_view, 6> extensions;
    ScratchpadBlockType type;
  };
  // The video row has five extensions; its sixth entry is an empty filler for the fixed array
  // size.
  static constexpr std::array<Family, 3> kFamilies = {{
      {{"jpg", "jpeg", "png", "gif", "webp", "bmp"}, ScratchpadBlockType::image},
      {{"mp4", "mov", "avi", "mkv", "webm", ""}, ScratchpadBlockType::video},
      {{"mp3", "m4a", "wav", "aac", "flac", "ogg"}, ScratchpadBlockType::audio},
  }};
  // Must come before the search, or an empty extension would match the filler and be typed as
  // video.
  if (extension.empty()) return ScratchpadBlockType::file;
  for (const Family& family : kFamilies)
    for (std::string_view known : family.extensions)
      if (known == extension) return family.type;
  return ScratchpadBlockType::file;
}

std::string stagingPath(std::string_view extension, std::string_view baseName, int64_t micros) {
  std::string path = std::string(ManagedFileService::kScratchpadAssetsFolder) + "/" +
                     sanitizeName(baseName) + "_" + std::to_string(micros);
  // The extension comes from the picked name as well: it must not reach outside the name.
  const std::string safeExtension = safeRuns(asciiLower(trimUnicode(extension)));
  // Slashes have become underscores by now: "a/../b" ends up as "a_.._b", still one path segment.
  if (!safeExtension.empty()) path += "." + safeExtension;
  return path;
}

std::string displayTitle(std::string_view name, const AppLocalizations& l10n) {
  if (name.empty()) return {};
  // Asking for the default name with an empty stamp leaves the language's own words. The copy must
  // outlive the loop, whose second candidate is a view into it.
  const std::string localized(trimUnicode(l10n.scratchpadDefaultPageName("")));
  for (std::string_view candidate : {std::string_view("Scratchpad"), std::string_view(localized)}) {
    if (candidate.empty()) continue;
    if (name == candidate) return {};
    // The blank after the word is required: "Scratchpad 2024-03-07 09:05" shows only the stamp,
    // but "Scratchpads" stays whole.
    if (name.size() > candidate.size() && name.starts_with(candidate) &&
        name[candidate.size()] == ' ')
      return std::string(name.substr(candidate.size() + 1));
  }
  return std::string(name);
}

std::string formatBytes(int64_t bytes) { return formatFileBytes(bytes, 10); }

std::string fileSubtitle(const ScratchpadBlock& block) {
  std::string subtitle = block.mimeType;
  // A size of zero or less is left out, together with the separator.
  if (block.fileSize > 0) {
    if (!subtitle.empty()) subtitle += " \u2022 ";
    subtitle += formatBytes(block.fileSize);
  }
  return subtitle;
}

const std::string& blockTitle(ScratchpadBlockType type, const AppLocalizations& l10n) {
  switch (type) {
    case ScratchpadBlockType::text:
      return l10n.scratchpadEnterText();
    case ScratchpadBlockType::handwriting:
      return l10n.scratchpadHandwriteText();
    case ScratchpadBlockType::drawing:
      return l10n.scratchpadDraw();
    case ScratchpadBlockType::audio:
      return l10n.scratchpadRecordAudio();
    case ScratchpadBlockType::image:
      return l10n.scratchpadTakePhoto();
    case ScratchpadBlockType::video:
      return l10n.scratchpadTakeVideo();
    case ScratchpadBlockType::file:
      // Leaves the switch for the shared return below, which also gives the function a result for
      // a value outside the enum.
      break;
  }
  return l10n.scratchpadAddFile();
}

}  // namespace quorvel::scratchpad_files
