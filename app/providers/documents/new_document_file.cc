/*
 * Builds the description of a new document from a path: the name is cut from the path, the
 * extension from the name, and kind and media type are looked up from the extension. The steps
 * depend on each other in that order, and the file itself is touched only when the caller gives no
 * size.
 */
#include "app/providers/documents/new_document_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/common/files/media_types.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {
namespace {

struct ExtensionKind {
  DocumentFileType type;
  std::array<std::string_view, 14> extensions;
};

// First match wins.
constexpr std::array<ExtensionKind, 4> kExtensionKinds = {{
    {DocumentFileType::image, {"jpg", "jpeg", "png", "gif", "webp", "bmp"}},
    {DocumentFileType::video, {"mp4", "mov", "avi", "mkv", "webm"}},
    {DocumentFileType::audio, {"mp3", "m4a", "wav", "aac", "flac", "ogg"}},
    {DocumentFileType::document,
     {"pdf", "txt", "doc", "docx", "odt", "rtf", "xls", "xlsx", "ods", "ppt", "pptx", "odp", "md",
      "csv"}},
}};

}  // namespace

DocumentFileType documentFileTypeForExtension(std::string_view extension) {
  // Unfilled slots of the extension arrays hold empty views, so without this check an empty
  // extension would match the image entry.
  if (extension.empty()) return DocumentFileType::other;
  for (const ExtensionKind& kind : kExtensionKinds) {
    if (std::find(kind.extensions.begin(), kind.extensions.end(), extension) !=
        kind.extensions.end())
      return kind.type;
  }
  return DocumentFileType::other;
}

NewDocumentFile newDocumentFileFor(const std::string& path, std::optional<int64_t> size,
                                   std::string listId) {
  NewDocumentFile file;
  const auto slash = path.rfind('/');
  file.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = file.fileName.rfind('.');
  // "Scan.tar.GZ" gives "gz"; a name ending in a dot gives an empty extension.
  if (dot != std::string::npos) file.extension = toLowerCase(file.fileName.substr(dot + 1));
  file.fileType = documentFileTypeForExtension(file.extension);
  file.mimeType = mimeTypeForExtension(file.extension);
  if (size) {
    file.byteSize = *size;
  } else {
    // The error_code overload reports a missing file without throwing, and the size becomes 0.
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    file.byteSize = error ? 0 : static_cast<int64_t>(length);
  }
  file.sourcePath = path;
  file.listId = std::move(listId);
  return file;
}

}  // namespace quorvel
