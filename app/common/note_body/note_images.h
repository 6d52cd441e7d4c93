#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/text/base64.h"

namespace quorvel {

using ImageBytes = std::vector<uint8_t>;

// The picture embed of a body, with the defaults of fields that are absent.
struct NoteImageEmbed {
  std::string sourceType;  // "data", "file" or "url"
  std::string source;
  double widthPx = 320;
  double heightPx = 220;
  double offsetX = 0;
  double offsetY = 0;
  int rotationQuarterTurns = 0;  // 0..3, clockwise
};

// None unless `embed` is an image embed with a text source type and a non-empty text source.
std::optional<NoteImageEmbed> readNoteImageEmbed(const OrderedJson& embed);
// A newly inserted picture: its data URI at 320 x 220, unmoved and unrotated.
OrderedJson newNoteImageEmbed(std::string_view dataUri);

// Length of the "data:…;base64," prefix of `uri` (any case), or none.
std::optional<size_t> dataUriPrefixLength(std::string_view uri);

// Image bytes carried by the body's "data" embeds, estimated from the base64 lengths.
int64_t noteImageBytesIn(std::string_view body);

// The bytes of a base64 data URI, or none. Decoded URIs are kept in a small process-wide cache
// (UI thread only) so that redraws do not decode again.
std::shared_ptr<const ImageBytes> noteImageBytesFromDataUri(std::string_view uri);
void clearNoteImageCacheForTesting();

// The distinct sources of the body's "file" embeds, in order of first appearance.
std::vector<std::string> localNoteImageSources(std::string_view body);
// The local sources that are managed note image paths, written with "/".
std::set<std::string> managedNoteImagePaths(std::string_view body);
// "files/notes/<name>" (or with "\"), the name of letters, digits, ".", "_" and "-", not
// starting with ".".
bool isManagedNoteImagePath(std::string_view path);
bool hasLocalNoteImageFiles(std::string_view body);

// The body with the "file" embeds whose source is a key of `dataUris` turned into "data" embeds;
// the same text when nothing matched.
std::string replaceNoteImageSources(std::string_view body,
                                    const std::map<std::string, std::string>& dataUris);

// The file sources of `before` that became data sources in `after` while nothing else about the
// pictures changed; empty otherwise.
std::map<std::string, std::string> noteImageMovesBetween(std::string_view before,
                                                         std::string_view after);

// Extra time the notes sync grants for uploading a body of `bytes`.
std::chrono::seconds noteSyncUploadAllowance(int64_t bytes);

}  // namespace quorvel
