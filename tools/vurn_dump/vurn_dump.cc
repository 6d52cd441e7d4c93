// Prints one JSON line per good frame of a box file (offset, length, key, and the value with its
// type bytes named, or "deleted"), then a last line with the file length and the offset of the
// first bad frame (null when every byte formed good frames). Values of registered record types
// are shown in their field-numbered layout; what cannot be decoded is shown as hex. A frame is bad
// where opening the box finds it bad: a value nested past the store's limit included.

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/binary/nesting_guard.h"
#include "app/vurn/io/frame_helper.h"
#include "app/vurn/vurn_impl.h"

using nlohmann::ordered_json;
using quorvel::vurn::BinaryReaderImpl;

namespace {

// Registered enum types are one position byte; every other record type is field-numbered.
bool isEnumTypeId(int typeId) { return typeId == 1 || typeId == 2 || typeId == 11; }

// Two digits per byte, high half first: the byte 47 becomes "2f".
std::string hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text.push_back(digits[data[i] >> 4]);
    text.push_back(digits[data[i] & 15]);
  }
  return text;
}

ordered_json number(double value) {
  // JSON has no notation for NaN or the infinities, and the library would print them as null, so
  // they are shown as strings.
  if (std::isfinite(value)) return value;
  return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
}

ordered_json keyJson(const quorvel::vurn::Key& key) {
  return key.isInt() ? ordered_json(key.asInt()) : ordered_json(key.asString());
}

ordered_json typed(const char* type, ordered_json value) {
  ordered_json out;
  out["type"] = type;
  out["value"] = std::move(value);
  return out;
}

// Reads four bytes, lowest first: 44, 1, 0, 0 give 44 + 256 = 300.
uint32_t count(BinaryReaderImpl& reader) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t{reader.readByte()} << (8 * i);
  return n;
}

ordered_json tagged(BinaryReaderImpl& reader, int depth = 0) {
  // The store's own nesting limit: deeper values are damage, and must not exhaust the stack.
  if (depth >= quorvel::vurn::kMaxValueDepth) throw quorvel::vurn::NestingError();
  // Reads one value from its type byte on and leaves the reader just behind it, which is what lets
  // lists, maps and records call this again for their parts with depth + 1. Reads have to follow
  // the order of the bytes.
  const uint8_t typeByte = reader.readByte();
  switch (typeByte) {
    case 0:
      return typed("null", nullptr);
    case 1:
      return typed("int", reader.readInt());
    case 2:
      return typed("double", number(reader.readDouble()));
    case 3:
      return typed("bool", reader.readBool());
    case 4:
      return typed("string", reader.readString());
    case 5: {
      const auto bytes = reader.readByteList();
      return typed("bytes", hex(bytes.data(), bytes.size()));
    }
    case 6:
      return typed("intList", reader.readIntList());
    case 7: {
      ordered_json items = ordered_json::array();
      for (double d : reader.readDoubleList()) items.push_back(number(d));
      return typed("doubleList", items);
    }
    case 8: {
      ordered_json items = ordered_json::array();
      for (bool b : reader.readBoolList()) items.push_back(b);
      return typed("boolList", items);
    }
    case 9:
      return typed("stringList", reader.readStringList());
    case 10: {
      const uint32_t n = count(reader);
      // An element takes at least its type byte, so a count above the bytes left cannot be right.
      // Refusing it here avoids starting a loop on a damaged count.
      if (n > reader.availableBytes()) throw std::range_error("Not enough bytes available.");
      ordered_json items = ordered_json::array();
      for (uint32_t i = 0; i < n; ++i) items.push_back(tagged(reader, depth + 1));
      return typed("list", items);
    }
    case 11: {
      const uint32_t n = count(reader);
      if (n > reader.availableBytes()) throw std::range_error("Not enough bytes available.");
      ordered_json entries = ordered_json::array();
      for (uint32_t i = 0; i < n; ++i) {
        ordered_json key = tagged(reader, depth + 1);
        // Entries are shown as pairs because a map key is itself a typed value, while the names in
        // a JSON object must be strings.
        entries.push_back(ordered_json::array({key, tagged(reader, depth + 1)}));
      }
      return typed("map", entries);
    }
    case 12: {
      const uint32_t n = count(reader);
      // The box name stands between the count and the keys, so it has to be read before the count
      // is compared with the bytes left.
      const uint8_t nameLength = reader.readByte();
      std::string name;
      for (uint8_t i = 0; i < nameLength; ++i) name.push_back(static_cast<char>(reader.readByte()));
      if (n > reader.availableBytes()) throw std::range_error("Not enough bytes available.");
      ordered_json keys = ordered_json::array();
      for (uint32_t i = 0; i < n; ++i) keys.push_back(keyJson(reader.readKey()));
      ordered_json out = typed("vurnList", keys);
      out["box"] = name;
      return out;
    }
    case 16: {
      ordered_json out = typed("dateTimeWithoutTZ", reader.readInt());
      out["typeByte"] = 16;
      return out;
    }
    case 17: {
      // The length byte comes before the text and sets how much readString takes.
      const uint8_t length = reader.readByte();
      ordered_json out = typed("bigInt", reader.readString(length));
      out["typeByte"] = 17;
      return out;
    }
    case 18: {
      ordered_json out = typed("dateTime", reader.readInt());
      out["typeByte"] = 18;
      out["utc"] = reader.readByte() != 0;
      return out;
    }
    default:
      break;
  }
  // Type bytes from 32 up stand for registered types, offset by 32: byte 43 is type id 11, which
  // isEnumTypeId accepts, so a single position byte follows.
  if (typeByte < 32) throw std::runtime_error("unknown type byte " + std::to_string(typeByte));
  ordered_json out;
  out["type"] = "record";
  out["typeByte"] = typeByte;
  out["typeId"] = typeByte - 32;
  if (isEnumTypeId(typeByte - 32)) {
    out["type"] = "enum";
    out["value"] = reader.readByte();
    return out;
  }
  const int fields = reader.readByte();
  ordered_json values = ordered_json::object();
  for (int i = 0; i < fields; ++i) {
    // The index is read in a statement of its own because an assignment evaluates its right side
    // first; read inside the brackets, it would come after the value. A repeated index keeps the
    // last value.
    const int index = reader.readByte();
    values[std::to_string(index)] = tagged(reader, depth + 1);
  }
  out["fields"] = values;
  return out;
}

// Decodes one whole value. Bytes left over are added as hex, and a decoding error turns into an
// "undecoded" object with the raw bytes, so the frame still gets its line.
ordered_json valueJson(const uint8_t* data, size_t size) {
  static const quorvel::vurn::NullTypeRegistry registry;
  BinaryReaderImpl reader(data, size, registry);
  try {
    ordered_json value = tagged(reader);
    if (reader.availableBytes() > 0) {
      value["trailingHex"] = hex(data + reader.offset(), reader.availableBytes());
    }
    return value;
  } catch (const quorvel::vurn::NestingError&) {
    // Handlers are tried in order, so this one stands before the general one. The error passes on
    // to main, which ends the dump at this frame.
    throw;  // a bad frame, not a value to show
  } catch (const std::exception& error) {
    ordered_json raw;
    raw["type"] = "undecoded";
    raw["typeByte"] = size > 0 ? data[0] : 0;
    raw["hex"] = hex(data, size);
    raw["error"] = error.what();
    return raw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vurn_dump <box file>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "vurn_dump: cannot open " << argv[1] << "\n";
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  static const quorvel::vurn::NullTypeRegistry registry;
  BinaryReaderImpl reader(bytes.data(), bytes.size(), registry);
  auto dump = [](const ordered_json& line) {
    // The -1 keeps the object on one line, and the replace handler substitutes invalid UTF-8,
    // where the default would throw in the middle of the dump.
    std::cout << line.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
  };
  ordered_json last;
  last["end"] = bytes.size();
  last["firstBadFrame"] = nullptr;
  while (reader.availableBytes() > 0) {
    const size_t start = reader.offset();
    // Stays empty when readFrame throws or returns nothing, and is emptied again below for a value
    // nested too deep, so a single test covers the three cases.
    std::optional<quorvel::vurn::Frame> frame;
    try {
      frame = reader.readFrame(true, static_cast<int64_t>(start));
    } catch (const std::exception& error) {
      last["error"] = error.what();
    }
    ordered_json line;
    if (frame) {
      line["offset"] = start;
      line["length"] = *frame->length;
      line["key"] = keyJson(frame->key);
      if (frame->deleted) {
        line["deleted"] = true;
      } else {
        // The value lies between the key and the checksum.
        const size_t keySize = frame->key.isInt() ? 5 : 2 + frame->key.asString().size();
        // Four bytes precede the key and four follow the value. A frame at 100 with length 20 and
        // an integer key has its value from 109 up to 116, 7 bytes.
        const size_t valueStart = start + 4 + keySize;
        try {
          line["value"] =
              valueJson(bytes.data() + valueStart, start + *frame->length - 4 - valueStart);
        } catch (const quorvel::vurn::NestingError&) {
          // The half-filled line is dropped with the frame, since the loop ends before it is
          // printed.
          frame.reset();
        }
      }
    }
    if (!frame) {
      // Reading stops here because the next frame's start is known only from a good frame before
      // it.
      last["firstBadFrame"] = start;
      break;
    }
    dump(line);
  }
  dump(last);
  // A bad frame does not change the exit status; callers have to look at firstBadFrame in the last
  // line.
  return 0;
}
