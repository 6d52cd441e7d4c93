/*
 * Chooses MIME types from file names and stored types, and tells whether the desktop would run a
 * file instead of showing it. The type functions build on each other: a copy's type comes from the
 * effective type, which consults the file name, which looks up the extension in a fixed table. The
 * check for runnable files is separate and asks GIO, using the name and the first bytes of the
 * content.
 */
#include "app/common/files/media_types.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <utility>

#include "app/common/text/key_text.h"

namespace quorvel {
namespace {

// Keys are compared with text from normaliseKeyText after a leading dot is removed, so write them
// in that form without a dot. The array size must match the number of rows, since surplus entries
// would be empty and match an empty extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 52> kExtensions = {{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"mp4", "video/mp4"},
    {"m4v", "video/x-m4v"},
    {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},
    {"mkv", "video/x-matroska"},
    {"webm", "video/webm"},
    {"3gp", "video/3gpp"},
    {"wmv", "video/x-ms-wmv"},
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},
    {"aac", "audio/aac"},
    {"flac", "audio/flac"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"opus", "audio/opus"},
    {"wma", "audio/x-ms-wma"},
    {"pdf", "application/pdf"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"rtf", "application/rtf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"epub", "application/epub+zip"},
    {"json", "application/json"},
    {"xml", "application/xml"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"zip", "application/zip"},
    {"rar", "application/vnd.rar"},
    {"7z", "application/x-7z-compressed"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
}};

// What the desktop's handlers run instead of showing; subtypes count too.
constexpr std::array<const char*, 10> kRunnableTypes = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/vnd.appimage",
    "application/x-ms-dos-executable",
    "application/x-msi",
    "application/x-java-archive",
    "application/x-shellscript",
    "application/x-perl",
    "text/x-python",
};

// Enough of the start of a file for the content sniffers.
constexpr size_t kSniffBytes = 4096;

std::string trimmed(std::string_view text) { return std::string(trimKeyText(text)); }

}  // namespace

std::string mimeTypeForExtension(std::string_view extension) {
  std::string key = normaliseKeyText(extension);
  if (!key.empty() && key.front() == '.') key.erase(0, 1);
  const auto* found = std::find_if(kExtensions.begin(), kExtensions.end(),
                                   [&](const auto& entry) { return entry.first == key; });
  return std::string(found == kExtensions.end() ? kOctetStream : found->second);
}

std::string mimeTypeForFileName(std::string_view fileName) {
  std::string name(fileName);
  // Backslashes count as separators too, so "docs\a.pdf" is reduced to "a.pdf" on any platform.
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  // No dot, a leading dot only (".profile") or a trailing dot means there is no extension.
  // Otherwise the last one counts: "a.tar.gz" is looked up as "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return kOctetStream;
  return mimeTypeForExtension(std::string_view(name).substr(dot + 1));
}

std::string effectiveMimeType(std::string_view storedType, std::string_view fileName) {
  std::string stored = trimmed(storedType);
  const std::string lower = normaliseKeyText(stored);
  // Empty, plain text and octet-stream are too vague to trust over the name: "text/plain" with
  // "notes.md" becomes "text/markdown". Any other stored type wins, trimmed but in its own
  // spelling.
  if (!lower.empty() && lower != "text/plain" && lower != kOctetStream) return stored;
  std::string byName = mimeTypeForFileName(fileName);
  // A name that says nothing leaves the stored type in place, even when it is empty.
  return byName != kOctetStream ? byName : stored;
}

std::string mimeTypeForCopy(std::string_view storedType, std::string_view fileName) {
  std::string type = effectiveMimeType(storedType, fileName);
  // Fills the one gap effectiveMimeType leaves: an empty stored type with an unknown extension
  // becomes kOctetStream here.
  return type.empty() ? mimeTypeForFileName(fileName) : type;
}

bool isRunnableFile(const std::string& path) {
  std::string head(kSniffBytes, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer puts the stream in a failed state, so the length then comes
  // from gcount. If the file can't be opened, the head is empty and the guess rests on the name.
  head.resize(in ? head.size() : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  gboolean uncertain = FALSE;
  g_autofree char* type = g_content_type_guess(
      path.c_str(), reinterpret_cast<const guchar*>(head.data()), head.size(), &uncertain);
  if (!type) return false;
  return std::any_of(kRunnableTypes.begin(), kRunnableTypes.end(), [&](const char* runnable) {
    // The list holds MIME types, which GIO wants converted to its own content types before
    // comparing. The converted string is freed at the end of each round.
    g_autofree char* runnableType = g_content_type_from_mime_type(runnable);
    return runnableType && g_content_type_is_a(type, runnableType);
  });
}

}  // namespace quorvel
