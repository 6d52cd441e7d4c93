/*
 * Decodes keys, tagged values and whole frames from a borrowed byte window by moving one offset
 * towards a limit. Frame reading checks the length and checksum before decoding, then narrows the
 * limit to the key and value so that decoding cannot run into the checksum or the next frame.
 * Tagged values dispatch on a type byte, and lists, maps and adapters come back to the same entry
 * point for their parts, sharing the offset, the limit and the depth count. The unchecked number
 * helper relies on its callers having tested the space first.
 */
#include "app/vurn/binary/binary_reader_impl.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "app/vurn/binary/nesting_guard.h"
#include "app/vurn/object/vurn_list.h"
#include "app/vurn/util/crc32.h"
#include "app/vurn/util/utf8.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

// Dropping the fraction; values beyond the 64-bit range saturate. NaN has no integer.
int64_t toInteger(double number) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(number)) throw FormatError("Cannot read NaN as an integer.");
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The largest int64_t is 2^63 - 1, which no double holds exactly, so 2^63 itself must already
  // saturate. In range, -2.7 becomes -2.
  if (number >= kLimit) return std::numeric_limits<int64_t>::max();
  if (number <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(number);
}

// Identity of a scalar map key, so that a key stored twice keeps the later value.
std::optional<std::string> scalarIdentity(const Value& key) {
  // The leading letter keeps kinds apart: the integer 1 gives "i1" and the string "1" gives "s1",
  // so both can be keys of one map.
  switch (key.kind()) {
    case Value::Kind::kNull:
      return std::string("n");
    case Value::Kind::kInt:
      return "i" + std::to_string(key.asInt());
    case Value::Kind::kDouble: {
      double d = key.asDouble();
      if (d == 0) d = 0;  // 0.0 and -0.0 are one key
      // The letter is followed by the eight raw bytes of the double, so doubles are compared by
      // bit pattern and not by a rounded text.
      std::string id(9, 'd');
      std::memcpy(id.data() + 1, &d, 8);
      return id;
    }
    case Value::Kind::kBool:
      return key.asBool() ? "t" : "f";
    case Value::Kind::kString:
      return "s" + key.asString();
    default:
      return std::nullopt;  // lists and records are distinct instances
  }
}

}  // namespace

BinaryReaderImpl::BinaryReaderImpl(const uint8_t* data, size_t length, const TypeRegistry& registry)
    : data_(data), length_(length), registry_(registry), limit_(length) {}

void BinaryReaderImpl::require(size_t count) const {
  // Subtracting cannot wrap because the offset never passes the limit, whereas offset_ + count
  // could overflow for a huge count.
  if (count > limit_ - offset_) throw std::range_error(kNotEnoughBytes);
}

void BinaryReaderImpl::skip(size_t count) {
  require(count);
  offset_ += count;
}

void BinaryReaderImpl::limitAvailableBytes(size_t count) {
  require(count);
  limit_ = offset_ + count;
}

uint32_t BinaryReaderImpl::readUint32() {
  require(4);
  uint32_t value;
  // Values lie at arbitrary offsets, so they are copied out instead of read through a possibly
  // misaligned pointer.
  std::memcpy(&value, data_ + offset_, 4);
  offset_ += 4;
  return value;
}

// Does no bounds check: callers require the bytes first, which lets the number lists check once
// for all their elements.
double BinaryReaderImpl::readNumber() {
  double value;
  std::memcpy(&value, data_ + offset_, 8);
  offset_ += 8;
  return value;
}

uint8_t BinaryReaderImpl::readByte() {
  require(1);
  return data_[offset_++];
}

bool BinaryReaderImpl::readBool() { return readByte() != 0; }

int64_t BinaryReaderImpl::readInt() { return toInteger(readDouble()); }

double BinaryReaderImpl::readDouble() {
  require(8);
  return readNumber();
}

std::string BinaryReaderImpl::readString(std::optional<uint32_t> byteCount) {
  const uint32_t count = byteCount ? *byteCount : readUint32();
  // The count is in bytes, not characters; "é" counts as 2.
  require(count);
  std::string_view text(reinterpret_cast<const char*>(data_ + offset_), count);
  checkUtf8(text);
  offset_ += count;
  return std::string(text);
}

Value::Bytes BinaryReaderImpl::readByteList() {
  const uint32_t count = readUint32();
  // Checked before allocating, so a damaged count cannot ask for gigabytes.
  require(count);
  Value::Bytes bytes(data_ + offset_, data_ + offset_ + count);
  offset_ += count;
  return bytes;
}

Value::IntList BinaryReaderImpl::readIntList() {
  const uint32_t count = readUint32();
  // Widened before multiplying: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass
  // the check.
  require(uint64_t{count} * 8);
  Value::IntList list(count);
  for (auto& element : list) element = toInteger(readNumber());
  return list;
}

Value::DoubleList BinaryReaderImpl::readDoubleList() {
  const uint32_t count = readUint32();
  require(uint64_t{count} * 8);
  Value::DoubleList list(count);
  for (auto& element : list) element = readNumber();
  return list;
}

Value::BoolList BinaryReaderImpl::readBoolList() {
  const uint32_t count = readUint32();
  require(count);
  Value::BoolList list(count);
  for (uint32_t i = 0; i < count; ++i) list[i] = data_[offset_++] != 0;
  return list;
}

Value::StringList BinaryReaderImpl::readStringList() {
  const uint32_t count = readUint32();
  // Each string takes at least its 4-byte count, so this is only a lower bound that keeps
  // reserve() within the window size; readString checks the rest.
  require(count);
  Value::StringList list;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) list.push_back(readString());
  return list;
}

Value::List BinaryReaderImpl::readList() {
  const uint32_t count = readUint32();
  // Each element needs at least its type byte, so a larger count cannot be genuine.
  require(count);
  Value::List list;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) list.push_back(read());
  return list;
}

Value::Map BinaryReaderImpl::readMap() {
  const uint32_t count = readUint32();
  require(count);
  Value::Map map;
  map.reserve(count);
  std::unordered_map<std::string, size_t> positions;
  for (uint32_t i = 0; i < count; ++i) {
    Value key = read();
    Value value = read();
    if (auto id = scalarIdentity(key)) {
      // Remembers where a scalar key was first placed. Entries (1, a), (2, b), (1, c) become (1,
      // c), (2, b): the first position with the last value.
      auto [it, added] = positions.emplace(std::move(*id), map.size());
      if (!added) {
        map[it->second].value = std::move(value);
        continue;
      }
    }
    map.push_back(MapEntry{std::move(key), std::move(value)});
  }
  return map;
}

std::shared_ptr<VurnList> BinaryReaderImpl::readVurnList() {
  const uint32_t count = readUint32();
  const uint8_t nameLength = readByte();
  require(nameLength);
  // One byte per character: codes below 256, kept as the matching code points.
  std::string name;
  for (uint8_t i = 0; i < nameLength; ++i) {
    const uint8_t c = data_[offset_++];
    if (c < 0x80) {
      name.push_back(static_cast<char>(c));
    } else {
      // Widens a code from 0x80 to 0xFF into two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
      name.push_back(static_cast<char>(0xC0 | (c >> 6)));
      name.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // Tested only after the name is consumed, since the keys must fit in what remains.
  require(count);
  std::vector<Key> keys;
  keys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) keys.push_back(readKey());
  return VurnListImpl::fromStored(std::move(name), std::move(keys), registry_);
}

Key BinaryReaderImpl::readKey() {
  const uint8_t keyType = readByte();
  // Widening from unsigned 32 bits keeps keys above 2^31 positive.
  if (keyType == 0) return Key(int64_t{readUint32()});
  if (keyType == 1) {
    // String keys carry a one-byte length, which is passed on so that readString does not look for
    // a 4-byte count.
    const uint8_t length = readByte();
    return Key(readString(length));
  }
  throw VurnError("Unsupported key type. Frame might be corrupted.");
}

Value BinaryReaderImpl::read() {
  // Nesting goes through here (lists, maps and adapters all read their parts with read()).
  const NestingGuard nesting(depth_);
  const uint8_t typeByte = readByte();
  // The writer uses the numeric value of Value::Kind as the tag of built-in kinds, so these cases
  // must stay in step with that enum.
  switch (typeByte) {
    case 0:
      return Value();
    case 1:
      return Value(readInt());
    case 2:
      return Value(readDouble());
    case 3:
      return Value(readBool());
    case 4:
      return Value(readString());
    case 5:
      return Value(readByteList());
    case 6:
      return Value(readIntList());
    case 7:
      return Value(readDoubleList());
    case 8:
      return Value(readBoolList());
    case 9:
      return Value(readStringList());
    case 10:
      return Value(readList());
    case 11:
      return Value(readMap());
    case 12:
      return Value(readVurnList());
    default:
      break;
  }
  // Only ids 16 to 18 and from 32 up reach the registry; 13 to 15 and 19 to 31 are refused as
  // unknown even if something is registered there.
  const ResolvedAdapter* resolved = typeByte < 16 || (typeByte > 18 && typeByte < 32)
                                        ? nullptr
                                        : registry_.findAdapterForTypeId(typeByte);
  if (resolved == nullptr) {
    throw VurnError("Cannot read, unknown typeId: " + std::to_string(typeByte) +
                    ". Did you forget to register an adapter?");
  }
  // The adapter reads through this same reader, so the frame's limit and the depth count also hold
  // for its parts.
  return resolved->adapter->readValue(*this);
}

bool BinaryReaderImpl::valueNestsTooDeeply() {
  // Only lists, maps and adapter values hold values; a value of another kind (the byte lists of
  // a lazy box) costs one look at its type byte.
  const uint8_t typeByte = data_[offset_];
  // Needs at least one readable byte, which the caller has tested. A VurnList (12) holds keys
  // only, so it cannot nest.
  if (typeByte != 10 && typeByte != 11 && typeByte < 32) return false;
  const size_t start = offset_;
  bool tooDeep = false;
  try {
    read();
  } catch (const NestingError&) {
    tooDeep = true;
  } catch (const std::exception&) {
    // Not damage: left to whoever reads the value (a lazy box opens with values it cannot read).
  }
  // Decoding may have stopped anywhere, so the offset is put back on success and failure alike.
  offset_ = start;
  return tooDeep;
}

std::optional<Frame> BinaryReaderImpl::readFrame(bool lazy, int64_t frameOffset) {
  std::optional<Frame> frame(std::in_place);
  if (!readFrameInto(*frame, lazy, frameOffset)) return std::nullopt;
  return frame;
}

bool BinaryReaderImpl::readFrameInto(Frame& frame, bool lazy, int64_t frameOffset) {
  if (availableBytes() < 4) return false;
  const size_t start = offset_;
  uint32_t length;
  std::memcpy(&length, data_ + start, 4);
  // Both sides leave out the length field: a length of 20 with 18 bytes left compares 16 with 14
  // and is refused as cut short.
  if (length < kMinFrameLength || length - 4 > availableBytes() - 4) return false;
  uint32_t storedCrc;
  std::memcpy(&storedCrc, data_ + start + length - 4, 4);
  // The checksum covers the length field, key and value, but not itself. Up to here the offset has
  // not moved, so a refused frame leaves the reader at its start.
  if (storedCrc != Crc32::compute(data_, start, length - 4)) return false;

  offset_ = start + 4;
  // For a length of 20 this leaves 12 bytes for key and value, ending just before the checksum.
  limitAvailableBytes(length - 8);
  frame.key = readKey();
  // Nothing after the key marks a deletion. A stored null still has its type byte, so the two
  // differ.
  if (availableBytes() == 0) {
    frame.deleted = true;
  } else if (lazy) {
    if (valueNestsTooDeeply()) {
      offset_ = start;
      resetLimit();
      return false;
    }
    frame.lazy = true;
  } else {
    try {
      frame.value = read();
    } catch (const NestingError&) {
      // No writer makes such a frame; it is damage, not a value of an unknown kind.
      offset_ = start;
      // Without this the caller would stay confined to the refused frame.
      resetLimit();
      return false;
    }
  }
  frame.length = length;
  frame.offset = frameOffset;
  // Jumps to the end of the value while limit_ still marks it, since a lazy value has not been
  // consumed; the last step then passes the checksum.
  offset_ = limit_;
  resetLimit();
  offset_ += 4;
  return true;
}

}  // namespace quorvel::vurn
