/*
 * Reads, measures and rewrites the pictures embedded in a note body, held as data URIs or as paths
 * of local files. Several functions that take a body look for a telltale piece of raw text before
 * they pay for NoteDelta::parse, and what the parse yields decides. noteImageMovesBetween compares
 * two versions of a body and returns a map from path to data URI, the shape
 * replaceNoteImageSources takes to turn file pictures into inline ones. Decoded pictures are
 * shared through one process-wide cache of recently used URIs, which nothing here locks, so its
 * users must not run at the same time.
 */
#include "app/common/note_body/note_images.h"

#include <algorithm>
#include <list>
#include <unordered_map>

#include "app/common/note_body/note_delta.h"
#include "app/common/text/ascii_text.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {
namespace {

constexpr size_t kCachedUris = 48;
constexpr int64_t kFreeUploadBytes = 262'144;
constexpr int64_t kUploadBytesPerSecond = 65'536;
constexpr std::chrono::seconds kMostUploadAllowance{600};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

// "source_type" then optional white space, a colon, optional white space and "file", all in
// the raw text: bodies without file pictures skip decoding.
bool mayHoldFileSources(std::string_view body) {
  constexpr std::string_view kKey = "\"source_type\"";
  // A hit is only a hint, since the same characters could sit in another embed; callers parse the
  // body to be sure. After a miss the search resumes one character further on.
  for (size_t at = body.find(kKey); at != std::string_view::npos; at = body.find(kKey, at + 1)) {
    size_t i = at + kKey.size();
    auto skipSpace = [&] {
      while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' ||
                                 body[i] == '\r' || body[i] == '\f' || body[i] == '\v'))
        ++i;
    };
    skipSpace();
    if (i >= body.size() || body[i] != ':') continue;
    ++i;
    skipSpace();
    if (body.substr(i, 6) == "\"file\"") return true;
  }
  return false;
}

bool mayHoldInlinePictures(std::string_view body) {
  return body.find("base64,") != std::string_view::npos;
}

// The embeds of the body that read as pictures.
std::vector<NoteImageEmbed> imageEmbedsOf(std::string_view body) {
  std::vector<NoteImageEmbed> images;
  NoteDelta delta = NoteDelta::parse(body);
  for (const DeltaOp& op : delta.ops()) {
    if (op.kind() != DeltaOpKind::insertEmbed || op.embedType() != "image") continue;
    auto embed = op.embed();
    if (!embed) continue;
    if (auto image = readNoteImageEmbed(*embed)) images.push_back(std::move(*image));
  }
  return images;
}

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// A missing key and a value of another kind, such as the string "320", both give the fallback, so
// bad layout numbers do not cost the picture.
double numberOr(const OrderedJson& object, const char* key, double fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

// The index keys are views of the strings held in `entries`. List nodes stay in place when others
// come, go or are spliced, so views and iterators stay valid until their own entry is erased; its
// key must leave the index before that.
struct UriCache {
  std::list<std::pair<std::string, std::shared_ptr<const ImageBytes>>> entries;  // oldest first
  std::unordered_map<std::string_view, decltype(entries)::iterator> index;
};

UriCache& uriCache() {
  static UriCache cache;
  return cache;
}

}  // namespace

std::optional<NoteImageEmbed> readNoteImageEmbed(const OrderedJson& embed) {
  if (!embed.is_object()) return std::nullopt;
  auto type = embed.find("_type");
  if (type == embed.end() || !type->is_string() || type->get_ref<const std::string&>() != "image")
    return std::nullopt;
  auto sourceType = embed.find("source_type");
  auto source = embed.find("source");
  if (sourceType == embed.end() || !sourceType->is_string() || source == embed.end() ||
      !source->is_string() || source->get_ref<const std::string&>().empty())
    return std::nullopt;
  NoteImageEmbed image;
  image.sourceType = sourceType->get<std::string>();
  image.source = source->get<std::string>();
  image.widthPx = numberOr(embed, "width_px", 320);
  image.heightPx = numberOr(embed, "height_px", 220);
  image.offsetX = numberOr(embed, "offset_x", 0);
  image.offsetY = numberOr(embed, "offset_y", 0);
  auto turns = embed.find("rotation_quarter_turns");
  if (turns != embed.end() && turns->is_number_integer()) {
    // The two low bits are the remainder by 4, for negative turns too: 5 becomes 1 and -1 becomes
    // 3.
    image.rotationQuarterTurns = static_cast<int>(turns->get<int64_t>() & 3);
  }
  return image;
}

OrderedJson newNoteImageEmbed(std::string_view dataUri) {
  OrderedJson embed = OrderedJson::object();
  embed["source_type"] = "data";
  embed["source"] = std::string(dataUri);
  embed["width_px"] = 320.0;
  embed["height_px"] = 220.0;
  embed["offset_x"] = 0.0;
  embed["offset_y"] = 0.0;
  // Must be an integer: readNoteImageEmbed passes over turns stored as a floating-point number.
  embed["rotation_quarter_turns"] = 0;
  embed["_type"] = "image";
  embed["_inline"] = false;
  return embed;
}

std::optional<size_t> dataUriPrefixLength(std::string_view uri) {
  // "data:" + segments without ";" or "," + ";base64,": the prefix ends at the first comma.
  if (uri.size() < 5 || !equalsIgnoringCase(uri.substr(0, 5), "data:")) return std::nullopt;
  size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  constexpr std::string_view kMarker = ";base64";
  // The bound keeps the marker from overlapping "data:" and the subtraction from wrapping below
  // zero. In "data:image/png;base64,AAAA" the comma is at 21 and the result is 22.
  if (comma < 5 + kMarker.size() ||
      !equalsIgnoringCase(uri.substr(comma - kMarker.size(), kMarker.size()), kMarker))
    return std::nullopt;
  return comma + 1;
}

int64_t noteImageBytesIn(std::string_view body) {
  if (!mayHoldInlinePictures(body)) return 0;
  int64_t total = 0;
  for (const NoteImageEmbed& image : imageEmbedsOf(body)) {
    if (image.sourceType != "data") continue;
    auto prefix = dataUriPrefixLength(image.source);
    if (!prefix) continue;
    // Four base64 characters carry three bytes. The count is taken from the length without
    // decoding, so padding is included: "QUJDRA==" counts as 6 bytes though it holds 4.
    total += static_cast<int64_t>(image.source.size() - *prefix) * 3 / 4;
  }
  return total;
}

std::shared_ptr<const ImageBytes> noteImageBytesFromDataUri(std::string_view uri) {
  UriCache& cache = uriCache();
  if (auto hit = cache.index.find(uri); hit != cache.index.end()) {
    cache.entries.splice(cache.entries.end(), cache.entries, hit->second);
    return hit->second->second;
  }
  auto prefix = dataUriPrefixLength(uri);
  if (!prefix) return nullptr;
  auto bytes = decodeBase64(trimUnicode(uri.substr(*prefix)));
  // Failures are not cached, so a bad URI is decoded anew at each call.
  if (!bytes || bytes->empty()) return nullptr;
  auto shared = std::make_shared<const ImageBytes>(std::move(*bytes));
  cache.entries.emplace_back(std::string(uri), shared);
  auto newest = std::prev(cache.entries.end());
  // The key must view the stored copy; `uri` belongs to the caller and may be gone by the next
  // lookup.
  cache.index.emplace(newest->first, newest);
  while (cache.entries.size() > kCachedUris) {
    cache.index.erase(cache.entries.front().first);
    cache.entries.pop_front();
  }
  return shared;
}

void clearNoteImageCacheForTesting() {
  uriCache().index.clear();
  uriCache().entries.clear();
}

std::vector<std::string> localNoteImageSources(std::string_view body) {
  std::vector<std::string> sources;
  if (!mayHoldFileSources(body)) return sources;
  std::set<std::string> seen;
  for (NoteImageEmbed& image : imageEmbedsOf(body)) {
    // Sources of other types never enter `seen`, and a path named twice is listed once, at its
    // first place.
    if (image.sourceType != "file" || !seen.insert(image.source).second) continue;
    sources.push_back(std::move(image.source));
  }
  return sources;
}

std::set<std::string> managedNoteImagePaths(std::string_view body) {
  std::set<std::string> paths;
  // Three spellings of the folder in raw JSON: plain slashes, escaped slashes and escaped
  // backslashes.
  if (body.find("files/notes/") == std::string_view::npos &&
      body.find("files\\/notes\\/") == std::string_view::npos &&
      body.find("files\\\\notes\\\\") == std::string_view::npos)
    return paths;
  for (std::string& source : localNoteImageSources(body)) {
    if (!isManagedNoteImagePath(source)) continue;
    std::replace(source.begin(), source.end(), '\\', '/');
    paths.insert(std::move(source));
  }
  return paths;
}

bool isManagedNoteImagePath(std::string_view path) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  constexpr std::string_view kFolder = "files/notes/";
  if (normal.compare(0, kFolder.size(), kFolder) != 0) return false;
  std::string_view name = std::string_view(normal).substr(kFolder.size());
  // Together with the character test this keeps the path directly inside the folder: ".." fails by
  // its first dot and "a/b.png" by its slash.
  if (name.empty() || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), isNameCharacter);
}

bool hasLocalNoteImageFiles(std::string_view body) {
  if (!mayHoldFileSources(body)) return false;
  auto images = imageEmbedsOf(body);
  return std::any_of(images.begin(), images.end(),
                     [](const NoteImageEmbed& image) { return image.sourceType == "file"; });
}

std::string replaceNoteImageSources(std::string_view body,
                                    const std::map<std::string, std::string>& dataUris) {
  if (dataUris.empty()) return std::string(body);
  NoteDelta delta = NoteDelta::parse(body);
  std::vector<DeltaOp> ops = delta.ops();
  bool replaced = false;
  for (DeltaOp& op : ops) {
    if (op.kind() != DeltaOpKind::insertEmbed || op.embedType() != "image") continue;
    auto embed = op.embed();
    if (!embed) continue;
    auto sourceType = embed->find("source_type");
    auto source = embed->find("source");
    if (sourceType == embed->end() || *sourceType != "file" || source == embed->end() ||
        !source->is_string())
      continue;
    auto uri = dataUris.find(source->get<std::string>());
    if (uri == dataUris.end()) continue;
    *sourceType = "data";
    *source = uri->second;
    op = DeltaOp::embed(*embed, op.attributes());
    replaced = true;
  }
  // A body without a match comes back byte for byte, not serialised anew.
  if (!replaced) return std::string(body);
  return NoteDelta(std::move(ops)).toJson();
}

std::map<std::string, std::string> noteImageMovesBetween(std::string_view before,
                                                         std::string_view after) {
  std::map<std::string, std::string> moves;
  if (!mayHoldFileSources(before) || !mayHoldInlinePictures(after)) return moves;
  auto embedsOf = [](std::string_view body) {
    std::vector<OrderedJson> embeds;
    NoteDelta delta = NoteDelta::parse(body);
    // The raw JSON is kept rather than a NoteImageEmbed so that the comparison below sees every
    // field, even those readNoteImageEmbed ignores.
    for (const DeltaOp& op : delta.ops()) {
      if (op.kind() != DeltaOpKind::insertEmbed || op.embedType() != "image") continue;
      if (auto embed = op.embed()) embeds.push_back(std::move(*embed));
    }
    return embeds;
  };
  std::vector<OrderedJson> was = embedsOf(before), now = embedsOf(after);
  // Pictures are paired by position, so a differing count leaves nothing to compare.
  if (was.empty() || was.size() != now.size()) return {};
  for (size_t i = 0; i < was.size(); ++i) {
    const OrderedJson& a = was[i];
    const OrderedJson& b = now[i];
    if (a.size() != b.size()) return {};
    for (const auto& [key, value] : a.items()) {
      if (key == "source" || key == "source_type") continue;
      auto other = b.find(key);
      if (other == b.end() || *other != value) return {};
    }
    auto field = [](const OrderedJson& o, const char* key) {
      auto it = o.find(key);
      return it == o.end() ? OrderedJson() : *it;
    };
    OrderedJson typeA = field(a, "source_type"), typeB = field(b, "source_type");
    OrderedJson sourceA = field(a, "source"), sourceB = field(b, "source");
    if (typeA == typeB && sourceA == sourceB) continue;
    // Only a move from file to data counts; any other change of source voids all moves found so
    // far.
    if (typeA != "file" || typeB != "data" || !sourceA.is_string() || !sourceB.is_string())
      return {};
    // One path cannot stand for two pictures: if it became different URIs in two places, the whole
    // result is empty.
    auto [it, added] = moves.emplace(sourceA.get<std::string>(), sourceB.get<std::string>());
    if (!added && it->second != sourceB.get<std::string>()) return {};
  }
  return moves;
}

std::chrono::seconds noteSyncUploadAllowance(int64_t bytes) {
  if (bytes <= kFreeUploadBytes) return std::chrono::seconds{0};
  // Adding one less than the divisor rounds up: 300,000 bytes are 37,856 over the free part and
  // get 1 second, 1 MiB gets 12. The cap is reached at 39,583,744 bytes.
  int64_t seconds = (bytes - kFreeUploadBytes + kUploadBytesPerSecond - 1) / kUploadBytesPerSecond;
  return std::min(std::chrono::seconds{seconds}, kMostUploadAllowance);
}

}  // namespace quorvel
