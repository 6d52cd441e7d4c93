#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/vurn/binary/value.h"
#include "app/vurn/util/key.h"

namespace quorvel::vurn {

// One stored entry of a box: a value frame (key and value), a deletion frame (key only) or a
// lazy frame (key, length and offset; the value stays in the file).
struct Frame {
  Key key;
  std::optional<Value> value;  // a stored null is a present value
  bool deleted = false;
  bool lazy = false;
  std::optional<uint32_t> length;  // bytes in the file, once written or read
  int64_t offset = -1;             // file offset of the first byte, once written or read

  static Frame put(Key key, Value value) {
    Frame frame;
    frame.key = std::move(key);
    frame.value = std::move(value);
    return frame;
  }
  static Frame deletion(Key key) {
    Frame frame;
    frame.key = std::move(key);
    frame.deleted = true;
    return frame;
  }
  static Frame lazyFrame(Key key, std::optional<uint32_t> length, int64_t offset) {
    return Frame{std::move(key), std::nullopt, false, true, length, offset};
  }

  // A deletion frame stays as it is; any other becomes lazy with its key, length and offset.
  Frame toLazy() const { return deleted ? *this : lazyFrame(key, length, offset); }

  std::string toString() const;

  // Offset and lazy flag play no part.
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
  }
};

// The smallest possible frame: length field, string key type byte, empty key, checksum.
inline constexpr uint32_t kMinFrameLength = 8;

}  // namespace quorvel::vurn
