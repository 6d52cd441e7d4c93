#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/note_body/markdown_import.h"

namespace quorvel {

// What identifies a note body without the body: the length of its UTF-8 text and the CRC-32 of
// it (the CRC of zlib). The notes exchange declares bodies by it and checks left-out bodies with
// it.
struct NoteBodyDigest {
  int64_t bytes = 0;
  uint32_t crc32 = 0;

  friend bool operator==(const NoteBodyDigest&, const NoteBodyDigest&) = default;
  // "NoteBodyDigest(<bytes> bytes, crc32 <crc32>)", for debug lines.
  std::string toString() const;
};
std::ostream& operator<<(std::ostream& out, const NoteBodyDigest& digest);

// The length of the text as it goes out: ill-formed UTF-8 sequences are sent as U+FFFD (three
// bytes each), as the JSON writer sends them.
int64_t utf8LengthOf(std::string_view text);
NoteBodyDigest noteBodyDigest(std::string_view body);
// Above kNoteBodySyncLimitBytes a body stays on this device: the server takes no larger note.
bool isNoteBodyTooLargeToSync(std::string_view body);

// Request size limits of the notes exchange.
inline constexpr int64_t kNoteBatchCostLimit = 4'194'304;
inline constexpr size_t kNoteBatchMaxItems = 500;

// Cuts `items` into batches in order: a batch closes before an item that would take its cost
// above kNoteBatchCostLimit or its size above kNoteBatchMaxItems. An item that alone costs more
// travels alone.
template <typename T>
std::vector<std::vector<T>> batchBySize(const std::vector<T>& items,
                                        const std::function<int64_t(const T&)>& costOf) {
  std::vector<std::vector<T>> batches;
  std::vector<T> current;
  int64_t cost = 0;
  for (const T& item : items) {
    const int64_t itemCost = costOf(item);
    if (!current.empty() &&
        (cost + itemCost > kNoteBatchCostLimit || current.size() >= kNoteBatchMaxItems)) {
      batches.push_back(std::move(current));
      current.clear();
      cost = 0;
    }
    current.push_back(item);
    cost += itemCost;
  }
  if (!current.empty()) batches.push_back(std::move(current));
  return batches;
}

}  // namespace quorvel
