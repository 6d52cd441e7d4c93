/*
 * Encodes keys, tagged values and frames into one growing buffer that the writer owns. Writing a
 * frame leaves room for its length, appends the key and value, fills in the length and then adds a
 * checksum over all of it. Tagged values dispatch on their kind, and lists, maps and adapters come
 * back to the same entry point for their parts, which is where depth is counted. The write methods
 * make room before the put helpers store bytes unchecked. An exception does not take back bytes
 * already appended.
 */
#include "app/vurn/binary/binary_writer_impl.h"

#include <bit>
#include <cstring>
#include <limits>

#include "app/vurn/binary/nesting_guard.h"
#include "app/vurn/object/vurn_list.h"
#include "app/vurn/object/vurn_object.h"
#include "app/vurn/util/crc32.h"
#include "app/vurn/util/utf8.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

// Numbers are copied in the machine's own byte order, so another order would produce files with
// reversed numbers.
static_assert(std::endian::native == std::endian::little, "the file format is little-endian");

// Counts, integer keys and frame lengths are all stored in 4 bytes.
constexpr size_t kMaxCount = std::numeric_limits<uint32_t>::max();
// The length of a string key is stored in a single byte.
constexpr size_t kMaxStringKeyBytes = 255;

}  // namespace

// A size of zero allocates nothing; the first reserve() then creates the buffer.
BinaryWriterImpl::BinaryWriterImpl(const TypeRegistry& registry, size_t initialSize)
    : registry_(registry),
      buffer_(initialSize > 0 ? new uint8_t[initialSize] : nullptr),
      capacity_(initialSize) {}

void BinaryWriterImpl::reserve(size_t count) {
  if (capacity_ - offset_ >= count) return;
  // Growing to at least twice the need keeps repeated small appends cheap. With 10 bytes used and
  // 7 wanted, 34 rounds up to 64.
  const size_t size = std::bit_ceil(2 * (offset_ + count));
  std::unique_ptr<uint8_t[]> grown(new uint8_t[size]);
  // With nothing written the old buffer may be null, which memcpy must not be given.
  if (offset_ > 0) std::memcpy(grown.get(), buffer_.get(), offset_);
  buffer_ = std::move(grown);
  capacity_ = size;
}

// Like putCount and putNumber, expects the caller to have reserved the space.
void BinaryWriterImpl::putUint32(uint32_t value) {
  std::memcpy(buffer_.get() + offset_, &value, 4);
  offset_ += 4;
}

void BinaryWriterImpl::putCount(size_t count) {
  if (count > kMaxCount) throw VurnError("Cannot write a list of more than 4294967295 elements.");
  putUint32(static_cast<uint32_t>(count));
}

void BinaryWriterImpl::putNumber(double value) {
  std::memcpy(buffer_.get() + offset_, &value, 8);
  offset_ += 8;
}

void BinaryWriterImpl::writeByte(int byte) {
  reserve(1);
  buffer_[offset_++] = static_cast<uint8_t>(byte & 0xFF);
}

void BinaryWriterImpl::writeBool(bool value) { writeByte(value ? 1 : 0); }

// Integers are stored as doubles, so beyond 2^53 not all survive: 9007199254740993 is read back as
// 9007199254740992.
void BinaryWriterImpl::writeInt(int64_t value) { writeDouble(static_cast<double>(value)); }

void BinaryWriterImpl::writeDouble(double value) {
  reserve(8);
  putNumber(value);
}

void BinaryWriterImpl::writeString(std::string_view value, bool writeByteCount) {
  // Runs before anything is appended, so a malformed string adds no bytes.
  checkUtf8(value);
  if (writeByteCount) {
    reserve(4 + value.size());
    putCount(value.size());
  } else {
    // Without a count in the output, whoever reads the string must know its byte length from
    // elsewhere.
    reserve(value.size());
  }
  // An empty view may have a null data pointer.
  if (!value.empty()) std::memcpy(buffer_.get() + offset_, value.data(), value.size());
  offset_ += value.size();
}

void BinaryWriterImpl::writeByteList(const Value::Bytes& bytes) {
  reserve(4 + bytes.size());
  putCount(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer_.get() + offset_, bytes.data(), bytes.size());
  offset_ += bytes.size();
}

void BinaryWriterImpl::writeIntList(const Value::IntList& list) {
  // Reserves for the whole list at once, so the loop can store elements without further checks.
  reserve(4 + 8 * list.size());
  putCount(list.size());
  for (int64_t element : list) putNumber(static_cast<double>(element));
}

void BinaryWriterImpl::writeDoubleList(const Value::DoubleList& list) {
  reserve(4 + 8 * list.size());
  putCount(list.size());
  for (double element : list) putNumber(element);
}

void BinaryWriterImpl::writeBoolList(const Value::BoolList& list) {
  reserve(4 + list.size());
  putCount(list.size());
  for (bool element : list) buffer_[offset_++] = element ? 1 : 0;
}

void BinaryWriterImpl::writeStringList(const Value::StringList& list) {
  // Room for the count only; each element reserves its own space as it is written.
  reserve(4);
  putCount(list.size());
  for (const auto& element : list) writeString(element);
}

void BinaryWriterImpl::writeList(const Value::List& list) {
  reserve(4);
  putCount(list.size());
  for (const auto& element : list) write(element);
}

void BinaryWriterImpl::writeMap(const Value::Map& map) {
  reserve(4);
  putCount(map.size());
  for (const auto& entry : map) {
    write(entry.key);
    write(entry.value);
  }
}

void BinaryWriterImpl::writeVurnList(VurnList& list) {
  const auto& objects = list.delegate();
  // One byte per character: the name must be at most 255 characters below U+0100.
  const std::string& name = list.boxName();
  std::string latin1;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      // ASCII bytes are the same in both encodings.
      latin1.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < name.size()) {
      // Joins a two-byte sequence into one code and steps over its second byte: 0xC3 0xA9 becomes
      // 0xE9. Other lead bytes stand for codes of U+0100 and above, which do not fit in one byte.
      latin1.push_back(static_cast<char>(((c & 0x03) << 6) | (name[++i] & 0x3F)));
    } else {
      throw VurnError("Box name \"" + name + "\" cannot be stored in a VurnList.");
    }
  }
  // Measured after conversion: 200 times "é" takes 400 bytes in UTF-8 but only 200 here, and is
  // accepted.
  if (latin1.size() > 255) {
    throw VurnError("Box name \"" + name + "\" cannot be stored in a VurnList.");
  }
  reserve(4 + 1 + latin1.size());
  putCount(objects.size());
  buffer_[offset_++] = static_cast<uint8_t>(latin1.size());
  std::memcpy(buffer_.get() + offset_, latin1.data(), latin1.size());
  offset_ += latin1.size();
  for (const auto& object : objects) {
    // The list stores only the keys of its objects, so an object without a key has nothing to be
    // written as.
    if (!object->key()) throw VurnError("This object is currently not in a box.");
    writeKey(*object->key());
  }
}

void BinaryWriterImpl::writeKey(const Key& key) {
  if (key.isString()) {
    const std::string& text = key.asString();
    checkUtf8(text);
    // The limit is in bytes: 128 times "é" makes 256 and is refused.
    if (text.size() > kMaxStringKeyBytes) {
      throw VurnError("String key \"" + text + "\" is longer than 255 UTF-8 bytes.");
    }
    reserve(2 + text.size());
    buffer_[offset_++] = 1;
    buffer_[offset_++] = static_cast<uint8_t>(text.size());
    if (!text.empty()) std::memcpy(buffer_.get() + offset_, text.data(), text.size());
    offset_ += text.size();
    return;
  }
  const int64_t value = key.asInt();
  // Keys are stored as unsigned 32-bit numbers, not as doubles like integer values, so anything
  // outside that range is refused instead of truncated.
  if (value < 0 || value > static_cast<int64_t>(kMaxCount)) {
    throw VurnError("Integer keys need to be in the range 0 - 0xFFFFFFFF, got " +
                    std::to_string(value) + ".");
  }
  reserve(5);
  buffer_[offset_++] = 0;
  putUint32(static_cast<uint32_t>(value));
}

void BinaryWriterImpl::write(const Value& value) {
  using Kind = Value::Kind;
  // Nesting goes through here (lists, maps and adapters all write their parts with write()).
  const NestingGuard nesting(depth_);
  const Kind kind = value.kind();
  // Objects are handled first because their tag comes from the registry and not from the kind.
  if (kind == Kind::kObject) {
    const ResolvedAdapter* resolved = registry_.findAdapterForValue(value);
    if (resolved == nullptr) {
      throw VurnError("Cannot write, unknown type: " + value.typeName() +
                      ". Did you forget to register an adapter?");
    }
    writeByte(resolved->typeId);
    // The adapter appends the body to this same writer, so parts it writes with write() add to the
    // same depth count.
    resolved->adapter->writeValue(*this, value);
    return;
  }
  // The enum's numeric value goes into the file as the tag, so renumbering the kinds would make
  // stored values read as something else.
  writeByte(static_cast<int>(kind));
  switch (kind) {
    // The type byte alone stands for null.
    case Kind::kNull:
      break;
    case Kind::kInt:
      writeInt(value.asInt());
      break;
    case Kind::kDouble:
      writeDouble(value.asDouble());
      break;
    case Kind::kBool:
      writeBool(value.asBool());
      break;
    case Kind::kString:
      writeString(value.asString());
      break;
    case Kind::kBytes:
      writeByteList(value.asBytes());
      break;
    case Kind::kIntList:
      writeIntList(value.asIntList());
      break;
    case Kind::kDoubleList:
      writeDoubleList(value.asDoubleList());
      break;
    case Kind::kBoolList:
      writeBoolList(value.asBoolList());
      break;
    case Kind::kStringList:
      writeStringList(value.asStringList());
      break;
    case Kind::kList:
      writeList(value.asList());
      break;
    case Kind::kMap:
      writeMap(value.asMap());
      break;
    case Kind::kVurnList:
      writeVurnList(*value.asVurnList());
      break;
    case Kind::kObject:
      break;
  }
}

uint32_t BinaryWriterImpl::writeFrame(const Frame& frame) {
  // Kept as an offset and not a pointer, because the buffer can move whenever it grows.
  const size_t start = offset_;
  reserve(4);
  // Leaves a gap for the length, which is known only once the key and value are written.
  offset_ += 4;
  writeKey(frame.key);
  // A deletion ends right after its key; the reader recognises it by the missing value.
  if (!frame.deleted) {
    // Through a reference: a copy would cost as much memory as the value again, and copying a
    // value nested too deeply would exhaust the stack before write() could refuse it.
    if (frame.value) {
      write(*frame.value);
    } else {
      // A frame without a value gets an explicit null, since writing nothing would turn it into a
      // deletion.
      write(Value());
    }
  }
  // Counts the length field and the checksum still to come. An integer key with a bool value gives
  // 4 + 5 + 2 + 4 = 15.
  const size_t length = offset_ - start + 4;
  if (length > kMaxCount) throw VurnError("Frame is too large.");
  const auto frameLength = static_cast<uint32_t>(length);
  std::memcpy(buffer_.get() + start, &frameLength, 4);
  // Must follow the copy of the length, which the checksum covers; for a length of 15 it spans the
  // first 11 bytes.
  const uint32_t crc = Crc32::compute(buffer_.get(), start, frameLength - 4);
  reserve(4);
  putUint32(crc);
  return frameLength;
}

}  // namespace quorvel::vurn
