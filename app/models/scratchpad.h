#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// Stored as one byte, the position (type id 11).
enum class ScratchpadBlockType { text, handwriting, drawing, audio, image, video, file };
inline constexpr int kScratchpadBlockTypeCount = 7;

// A point as fractions of the drawing area (0 = left/top, 1 = right/bottom).
struct ScratchpadPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ScratchpadPoint&, const ScratchpadPoint&) = default;
};

struct ScratchpadStroke {
  std::string id;
  // 32-bit ARGB.
  int64_t colorValue = 0;
  // Logical pixels of the drawing surface.
  double width = 0;
  std::vector<ScratchpadPoint> points;
  friend bool operator==(const ScratchpadStroke&, const ScratchpadStroke&) = default;
};

// A block of a page: text, pen strokes or a file, by type.
struct ScratchpadBlock {
  std::string id;
  ScratchpadBlockType type = ScratchpadBlockType::text;
  DateTime createdAt;
  DateTime updatedAt;
  std::string text;
  std::vector<ScratchpadStroke> strokes;
  // Relative to the managed files; empty when there is none on this device.
  std::string filePath;
  std::string fileName;
  std::string mimeType;
  int64_t fileSize = 0;
  // Empty until uploaded.
  std::string storagePath;
  // SHA-256 of the contents in hexadecimal, once uploaded.
  std::optional<std::string> fileHash;
  std::optional<DateTime> deletedAt;

  // A new block with the text (and the strokes when given); updatedAt is now.
  ScratchpadBlock copyWith(std::string newText,
                           std::optional<std::vector<ScratchpadStroke>> newStrokes = {}) const;

  friend bool operator==(const ScratchpadBlock&, const ScratchpadBlock&) = default;
};

// A page of the box "scratchpad_pages"; its blocks (deleted ones included) are stored inside it.
struct ScratchpadPage : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string name;
  std::vector<ScratchpadBlock> blocks;
  std::optional<std::string> projectId;

  // The blocks whose deletedAt is none, in order.
  std::vector<ScratchpadBlock> activeBlocks() const;
};

}  // namespace quorvel
