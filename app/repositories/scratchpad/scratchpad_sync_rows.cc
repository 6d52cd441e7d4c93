#include "app/repositories/scratchpad/scratchpad_sync_rows.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/common/debug_log.h"
#include "app/repositories/sync/sync_rows.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {

namespace {

using namespace sync_row;

constexpr std::array<std::string_view, kScratchpadBlockTypeCount> kBlockTypeNames = {
    "text", "handwriting", "drawing", "audio", "image", "video", "file"};
constexpr int64_t kDefaultStrokeColor = 0xFF000000;
constexpr double kDefaultStrokeWidth = 2.0;

// Calls `read` with every object of the list, in place (a page may hold millions of points).
template <typename Read>
void forEachObject(const OrderedJson& list, Read&& read) {
  if (!list.is_array()) return;
  for (const OrderedJson& item : list) {
    if (item.is_object()) read(item);
  }
}

std::string_view blockTypeName(ScratchpadBlockType type) {
  return kBlockTypeNames[static_cast<size_t>(type)];
}

ScratchpadBlockType blockTypeFromSync(const OrderedJson& value) {
  const std::string name = readNullableString(value).value_or("");
  for (size_t i = 0; i < kBlockTypeNames.size(); ++i) {
    if (kBlockTypeNames[i] == name) return static_cast<ScratchpadBlockType>(i);
  }
  return ScratchpadBlockType::text;
}

// Reads one page; remembers whether a stroke number had the wrong type.
class PageReader {
 public:
  explicit PageReader(const ScratchpadPage* local) {
    if (local == nullptr) return;
    for (const auto& block : local->blocks) localBlocks_.try_emplace(block.id, &block);
  }

  bool sawWrongNumber() const { return wrongNumber_; }

  ScratchpadBlock block(const OrderedJson& row) {
    ScratchpadBlock block;
    block.id = text(row, "id");
    block.type = blockTypeFromSync(member(row, "type"));
    block.createdAt = instant(row, "created_at");
    block.updatedAt = instant(row, "updated_at");
    block.text = text(row, "text");
    forEachObject(member(row, "strokes"), [&](const OrderedJson& stroke) {
      block.strokes.push_back(this->stroke(stroke));
    });
    block.storagePath = text(row, "file_path");
    block.fileName = text(row, "file_name");
    block.mimeType = text(row, "mime_type");
    block.fileSize = integer(row, "file_size", 0);
    block.fileHash = readNullableString(member(row, "file_hash"));
    block.deletedAt = parseNullableDateTime(member(row, "deleted_at"));
    auto twin = localBlocks_.find(block.id);
    if (twin != localBlocks_.end()) {
      block.filePath = preservedLocalFilePath(twin->second->filePath, twin->second->storagePath,
                                              block.storagePath);
    }
    return block;
  }

 private:
  ScratchpadStroke stroke(const OrderedJson& row) {
    ScratchpadStroke stroke;
    stroke.id = text(row, "id");
    stroke.colorValue = integer(row, "color_value", kDefaultStrokeColor);
    stroke.width = number(member(row, "width"), kDefaultStrokeWidth);
    forEachObject(member(row, "points"), [&](const OrderedJson& point) {
      stroke.points.push_back({number(member(point, "x"), 0.0), number(member(point, "y"), 0.0)});
    });
    return stroke;
  }

  double number(const OrderedJson& value, double fallback) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_null()) wrongNumber_ = true;
    return fallback;
  }

  std::unordered_map<std::string, const ScratchpadBlock*> localBlocks_;
  bool wrongNumber_ = false;
};

OrderedJson strokeToSyncRow(const ScratchpadStroke& stroke) {
  OrderedJson points = OrderedJson::array();
  for (const auto& point : stroke.points)
    points.push_back(OrderedJson{{"x", point.x}, {"y", point.y}});
  return OrderedJson{{"id", stroke.id},
                     {"color_value", stroke.colorValue},
                     {"width", stroke.width},
                     {"points", std::move(points)}};
}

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

OrderedJson scratchpadPageToSyncRow(const ScratchpadPage& page) {
  OrderedJson blocks = OrderedJson::array();
  for (const auto& block : page.blocks) blocks.push_back(blockToSyncRow(block));
  return OrderedJson{{"id", page.id},
                     {"project_id", orNull(page.projectId)},
                     {"name", syncSafeText(page.name)},
                     {"blocks", std::move(blocks)},
                     {"created_at", *toIsoString(page.createdAt)},
                     {"updated_at", *toIsoString(page.updatedAt)},
                     {"deleted_at", isoOrNull(page.deletedAt)},
                     {"version", page.version}};
}

std::shared_ptr<ScratchpadPage> scratchpadPageFromSyncRow(const OrderedJson& row,
                                                          const ScratchpadPage* local) {
  auto id = readSyncRowId(row);
  if (!id) return nullptr;
  auto page = std::make_shared<ScratchpadPage>();
  page->id = std::move(*id);
  page->projectId = readNullableString(member(row, "project_id"));
  page->name = text(row, "name");
  PageReader reader(local);
  forEachObject(member(row, "blocks"), [&](const OrderedJson& blockRow) {
    ScratchpadBlock block = reader.block(blockRow);
    if (!block.id.empty()) page->blocks.push_back(std::move(block));
  });
  if (reader.sawWrongNumber()) {
    debugLog("scratchpad page " + page->id +
             " has stroke numbers of the wrong type; read as defaults");
  }
  page->createdAt = instant(row, "created_at");
  page->updatedAt = instant(row, "updated_at");
  page->deletedAt = parseNullableDateTime(member(row, "deleted_at"));
  page->version = integer(row, "version", 1);
  return page;
}

}  // namespace quorvel
