/*
 * Turns scratchpad pages into sync rows and back. An outgoing page is built as a tree, from page
 * to blocks to strokes to points, while an incoming one is streamed by a reader that goes down the
 * same levels and fills the records directly. The parsed page is then merged with the local one by
 * block id, which brings back device file paths and the texts the row lacked. The reader notes the
 * ids of blocks without text while parsing, so the merge has to follow the parse.
 */
#include "app/repositories/scratchpad/scratchpad_sync_rows.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/common/debug_log.h"
#include "app/common/json_reader.h"
#include "app/repositories/sync/sync_rows.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {

namespace {

using namespace sync_row;

// Indexed by the enum's numeric value, so the order here must follow that of ScratchpadBlockType;
// a swap on one side would send and read wrong types.
constexpr std::array<std::string_view, kScratchpadBlockTypeCount> kBlockTypeNames = {
    "text", "handwriting", "drawing", "audio", "image", "video", "file"};
// 4278190080 as a number, too large for a signed 32-bit integer, hence the 64-bit type.
constexpr int64_t kDefaultStrokeColor = 0xFF000000;
constexpr double kDefaultStrokeWidth = 2.0;

std::string_view blockTypeName(ScratchpadBlockType type) {
  return kBlockTypeNames[static_cast<size_t>(type)];
}

// The match is exact, so "Audio" ends as text just like an unknown name; the block is kept rather
// than dropped.
ScratchpadBlockType blockTypeFromSync(const OrderedJson& value) {
  const std::string name = readNullableString(value).value_or("");
  for (size_t i = 0; i < kBlockTypeNames.size(); ++i) {
    if (kBlockTypeNames[i] == name) return static_cast<ScratchpadBlockType>(i);
  }
  return ScratchpadBlockType::text;
}

// Reads a page row from its text in place: the points, millions in a large reply, go straight
// into the records. Each object's small members are read as a tree and taken through the same
// readers as every module's rows; a repeated member counts with its last value, as in a tree.
class PageReader {
 public:
  explicit PageReader(std::string_view text) : in_(text) {}

  std::shared_ptr<ScratchpadPage> page() {
    if (in_.peek() != '{') return nullptr;
    std::vector<ScratchpadBlock> blocks;
    bool wrongNumber = false;
    // The callback runs again when "blocks" is repeated, so it first clears everything the earlier
    // list left: [a] followed by [b] yields b alone, and a later null yields no blocks.
    const OrderedJson row = members("blocks", [&] {
      blocks.clear();
      blocksWithoutText_.clear();
      wrongNumber = false;
      eachObject([&] {
        bool textMissing = false;
        // `this->` is needed because the new variable already hides the method of the same name.
        ScratchpadBlock block = this->block(wrongNumber, textMissing);
        if (block.id.empty()) return;
        // The id is copied here, before the next line moves the block away.
        if (textMissing) blocksWithoutText_.push_back(block.id);
        blocks.push_back(std::move(block));
      });
    });
    // Members may come in any order, so the id can be judged once the whole object has been read.
    auto id = readSyncRowId(row);
    if (!id) return nullptr;
    auto page = std::make_shared<ScratchpadPage>();
    page->id = std::move(*id);
    page->projectId = readNullableString(member(row, "project_id"));
    page->name = text(row, "name");
    page->blocks = std::move(blocks);
    // One flag for the page gives one log line, however many numbers were wrong.
    if (wrongNumber) {
      debugLog("scratchpad page " + page->id +
               " has stroke numbers of the wrong type; read as defaults");
    }
    readStamps(row, *page);
    return page;
  }

  // The blocks whose row carried no text.
  std::vector<std::string>& blocksWithoutText() { return blocksWithoutText_; }

 private:
  // The object's members but `listKey` as a tree; `readList` reads that one's value.
  template <typename ReadList>
  OrderedJson members(std::string_view listKey, ReadList&& readList) {
    OrderedJson row = OrderedJson::object();
    in_.beginObject();
    while (in_.nextKey(key_)) {
      // The list is left out of the tree. Its reading overwrites `key_` with nested names, so the
      // loop goes straight on to the next key without using it again.
      if (key_ == listKey) {
        readList();
        continue;
      }
      row[key_] = in_.readValue();
    }
    return row;
  }

  // Calls `read` at every object of a list; anything else is passed over.
  template <typename Read>
  void eachObject(Read&& read) {
    if (in_.peek() != '[') {
      // The value must still be consumed, or the reader would not stand at the next member; the
      // caller's list stays empty.
      in_.skipValue();
      return;
    }
    in_.beginArray();
    while (in_.nextElement()) {
      if (in_.peek() == '{') {
        read();
      } else {
        in_.skipValue();
      }
    }
  }

  // Wrong numbers are gathered in a flag of this block's own, so a repeated "strokes" can drop
  // those of the earlier list without clearing what other blocks reported.
  ScratchpadBlock block(bool& wrongNumber, bool& textMissing) {
    std::vector<ScratchpadStroke> strokes;
    bool strokesWrong = false;
    const OrderedJson row = members("strokes", [&] {
      strokes.clear();
      strokesWrong = false;
      eachObject([&] { strokes.push_back(stroke(strokesWrong)); });
    });
    wrongNumber = wrongNumber || strokesWrong;
    ScratchpadBlock block;
    block.id = text(row, "id");
    block.type = blockTypeFromSync(member(row, "type"));
    block.createdAt = instant(row, "created_at");
    block.updatedAt = instant(row, "updated_at");
    block.text = text(row, "text");
    // An empty string counts as a text and replaces the local one; null, a number or no member at
    // all counts as missing.
    textMissing = !member(row, "text").is_string();
    block.strokes = std::move(strokes);
    block.storagePath = text(row, "file_path");
    block.fileName = text(row, "file_name");
    block.mimeType = text(row, "mime_type");
    block.fileSize = integer(row, "file_size", 0);
    block.fileHash = readNullableString(member(row, "file_hash"));
    block.deletedAt = parseNullableDateTime(member(row, "deleted_at"));
    return block;
  }

  ScratchpadStroke stroke(bool& wrongNumber) {
    std::vector<ScratchpadPoint> points;
    bool pointsWrong = false;
    const OrderedJson row = members("points", [&] {
      points.clear();
      pointsWrong = false;
      eachObject([&] { points.push_back(point(pointsWrong)); });
    });
    ScratchpadStroke stroke;
    stroke.id = text(row, "id");
    stroke.colorValue = integer(row, "color_value", kDefaultStrokeColor);
    // The width comes from the finished tree, where the last value already stands, so it can raise
    // the caller's flag directly.
    stroke.width = number(member(row, "width"), kDefaultStrokeWidth, wrongNumber);
    stroke.points = std::move(points);
    wrongNumber = wrongNumber || pointsWrong;
    return stroke;
  }

  ScratchpadPoint point(bool& wrongNumber) {
    // Fast path for a plain pair of numbers. When it answers nothing, the loop below starts with
    // the object's opening, so the reader must still stand in front of it.
    if (auto pair = in_.readNumberPairIfAny("x", "y")) return {pair->first, pair->second};
    ScratchpadPoint point;
    // One flag per coordinate lets the last value decide: {"x":"a","x":3} first sets `xWrong`,
    // then the 3 clears it, and the point gets x = 3 with nothing reported.
    bool xWrong = false;
    bool yWrong = false;
    in_.beginObject();
    while (in_.nextKey(key_)) {
      if (key_ == "x") {
        point.x = coordinate(xWrong);
      } else if (key_ == "y") {
        point.y = coordinate(yWrong);
      } else {
        in_.skipValue();
      }
    }
    wrongNumber = wrongNumber || xWrong || yWrong;
    return point;
  }

  // A number, else 0.0; `wrong` tells whether it was something other than null.
  double coordinate(bool& wrong) {
    if (auto value = in_.readNumberIfAny()) {
      wrong = false;
      return *value;
    }
    // 'n' begins null, which gives 0.0 unreported, while "abc" gives 0.0 and is reported. The look
    // ahead must come before the skip, which moves past the value.
    wrong = in_.peek() != 'n';
    in_.skipValue();
    return 0.0;
  }

  // Null gives the fallback silently; a string such as "3" gives it too but raises the flag, which
  // is never lowered here.
  static double number(const OrderedJson& value, double fallback, bool& wrongNumber) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_null()) wrongNumber = true;
    return fallback;
  }

  JsonReader in_;
  // One buffer for all nesting levels: it holds the latest key read, so compare it before reading
  // a value that may contain objects.
  std::string key_;
  std::vector<std::string> blocksWithoutText_;
};

// The member names must match those `PageReader::stroke` and `point` look up; a name changed on
// one side reads back as its default.
OrderedJson strokeToSyncRow(const ScratchpadStroke& stroke) {
  OrderedJson points = OrderedJson::array();
  for (const auto& point : stroke.points)
    points.push_back(OrderedJson{{"x", point.x}, {"y", point.y}});
  return OrderedJson{{"id", stroke.id},
                     {"color_value", stroke.colorValue},
                     {"width", stroke.width},
                     {"points", std::move(points)}};
}

// Counterpart of `PageReader::block`. The created and updated times are written as strings, while
// a missing deletion time or hash goes out as null.
OrderedJson blockToSyncRow(const ScratchpadBlock& block) {
  OrderedJson strokes = OrderedJson::array();
  for (const auto& stroke : block.strokes) strokes.push_back(strokeToSyncRow(stroke));
  return OrderedJson{{"id", block.id},
                     {"type", blockTypeName(block.type)},
                     {"created_at", *toIsoString(block.createdAt)},
                     {"updated_at", *toIsoString(block.updatedAt)},
                     {"text", block.text},
                     {"strokes", std::move(strokes)},
                     {"file_path", block.storagePath},
                     {"file_name", block.fileName},
                     {"mime_type", block.mimeType},
                     {"file_size", block.fileSize},
                     {"file_hash", orNull(block.fileHash)},
                     {"deleted_at", isoOrNull(block.deletedAt)}};
}

}  // namespace

// `writeStamps` adds the members that `readStamps` takes back on the way in.
OrderedJson scratchpadPageToSyncRow(const ScratchpadPage& page) {
  OrderedJson blocks = OrderedJson::array();
  for (const auto& block : page.blocks) blocks.push_back(blockToSyncRow(block));
  OrderedJson row = OrderedJson::object();
  row["id"] = page.id;
  row["project_id"] = orNull(page.projectId);
  row["name"] = syncSafeText(page.name);
  row["blocks"] = std::move(blocks);
  writeStamps(row, page);
  return row;
}

std::shared_ptr<ScratchpadPage> scratchpadPageFromSyncText(
    std::string_view row, const ScratchpadPage* local,
    std::vector<std::string>* blocksWithoutText) {
  // The reader works on the caller's text in place, so `row` must stay alive until `page()`
  // returns.
  PageReader reader(row);
  auto page = reader.page();
  if (page && local != nullptr) {
    keepLocalFilePaths(*page, *local);
    keepLocalTexts(*page, *local, reader.blocksWithoutText());
  }
  // Comes after the merge, which still needs the list that is moved out here. Ids already filled
  // from `local` are included; without a page the caller's vector is left untouched.
  if (page && blocksWithoutText != nullptr)
    *blocksWithoutText = std::move(reader.blocksWithoutText());
  return page;
}

std::shared_ptr<ScratchpadPage> scratchpadPageFromSyncRow(const OrderedJson& row,
                                                          const ScratchpadPage* local) {
  if (!row.is_object()) return nullptr;
  // The dumped text is a temporary that lives until the call has returned, long enough for the
  // view on it.
  return scratchpadPageFromSyncText(dumpJson(row), local);
}

void keepLocalFilePaths(ScratchpadPage& remote, const ScratchpadPage& local) {
  // The keys are views of the ids in `local`, which must not change while the map is in use. Of
  // blocks with the same id, the first one counts.
  std::unordered_map<std::string_view, const ScratchpadBlock*> twins;
  for (const auto& block : local.blocks) twins.try_emplace(block.id, &block);
  for (auto& block : remote.blocks) {
    auto twin = twins.find(block.id);
    if (twin == twins.end()) continue;
    // Both storage paths are passed, the one the local file belongs to and the one from the
    // server, because the local path holds only while they mean the same file.
    block.filePath = preservedLocalFilePath(twin->second->filePath, twin->second->storagePath,
                                            block.storagePath);
  }
}

void keepLocalTexts(ScratchpadPage& remote, const ScratchpadPage& local,
                    const std::vector<std::string>& blocksWithoutText) {
  // A page whose blocks all brought their text needs no lookup tables.
  if (blocksWithoutText.empty()) return;
  std::unordered_map<std::string_view, const ScratchpadBlock*> twins;
  for (const auto& block : local.blocks) twins.try_emplace(block.id, &block);
  std::unordered_set<std::string_view> missing(blocksWithoutText.begin(), blocksWithoutText.end());
  for (auto& block : remote.blocks) {
    if (!missing.contains(block.id)) continue;
    // A block unknown to `local` keeps the text it has.
    if (auto twin = twins.find(block.id); twin != twins.end()) block.text = twin->second->text;
  }
}

}  // namespace quorvel
