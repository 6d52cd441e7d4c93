/*
 * Pins down how values and frames are laid out as bytes, and what the reader and the writer
 * refuse. Values go through encodeValue() and decodeValue() against bytes written out in hex,
 * while limits, keys and buffer growth are tried on a reader or writer directly. Both sides look
 * up adapters in the store they are given, which here is never opened; it already knows dates and
 * big integers, and a record type must be registered first. Each test has a new store, so an
 * adapter registered in one is unknown in the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "app/vurn/adapters/big_int_adapter.h"
#include "app/vurn/adapters/date_time_adapters.h"
#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/binary/binary_writer_impl.h"
#include "app/vurn/util/vurn_error.h"
#include "app/vurn/vurn_impl.h"
#include "tests/vurn/vurn_test_util.h"

namespace quorvel::testing {
namespace {

using vurn::Value;

// A nested record as the record adapters will store them: field count, index, tagged value.
struct Point {
  int64_t x = 0;
  std::string label;
};

class PointAdapter : public vurn::TypeAdapter<Point> {
 public:
  // The id becomes part of the stored type byte: 5 is written as 37, that is 32 more.
  explicit PointAdapter(int id = 5) : id_(id) {}
  int typeId() const override { return id_; }
  std::shared_ptr<Point> read(vurn::BinaryReader& reader) const override {
    auto point = std::make_shared<Point>();
    const int count = reader.readByte();
    // Fields are found by index, not by position. A missing one keeps its default.
    for (int i = 0; i < count; ++i) {
      const int index = reader.readByte();
      // Read before the index is looked at, so an unknown field is passed over and the next index
      // byte is still found.
      Value value = reader.read();
      if (index == 0) point->x = value.asInt();
      if (index == 1) point->label = value.asString();
    }
    return point;
  }
  void write(vurn::BinaryWriter& writer, const Point& point) const override {
    // The count has to match the pairs that follow. With a smaller one read() would stop early and
    // leave bytes behind, with a larger one it would take foreign bytes for fields.
    writer.writeByte(2);
    writer.writeByte(0);
    writer.write(point.x);
    writer.writeByte(1);
    writer.write(point.label);
  }

 private:
  int id_;
};

class BinaryTest : public ::testing::Test {
 protected:
  vurn::VurnImpl store_;
};

TEST_F(BinaryTest, GoldenBytes) {
  struct Case {
    const char* name;
    Value value;
    const char* hex;
  };
  // The first byte is the type, and lengths and counts take four bytes, lowest first. Integers
  // have the same body as doubles: 5 is the binary64 number 0x4014000000000000, stored as six zero
  // bytes, 14 and 40. String lengths count UTF-8 bytes, so "hé" has length 3. A big integer has a
  // one-byte length and its decimal text.
  const std::vector<Case> cases = {
      {"int 5", Value(5), "01 0000000000001440"},
      {"double 1.0", Value(1.0), "02 000000000000F03F"},
      {"null", Value(), "00"},
      {"true", Value(true), "03 01"},
      {"empty string", Value(""), "04 00000000"},
      {"string", Value("hé"), "04 03000000 68C3A9"},
      {"bytes", Value(Value::Bytes{1, 2}), "05 02000000 0102"},
      {"empty bytes", Value(Value::Bytes{}), "05 00000000"},
      {"int list", Value(Value::IntList{1}), "06 01000000 000000000000F03F"},
      {"empty int list", Value(Value::IntList{}), "06 00000000"},
      {"double list", Value(Value::DoubleList{}), "07 00000000"},
      {"bool list", Value(Value::BoolList{true, false}), "08 02000000 0100"},
      {"string list", Value(Value::StringList{"a"}), "09 01000000 01000000 61"},
      {"empty list", Value(Value::List{}), "0A 00000000"},
      {"string list with null is a list", Value(Value::List{Value("a"), Value()}),
       "0A 02000000 04 01000000 61 00"},
      {"empty map", Value(Value::Map{}), "0B 00000000"},
      {"map with int and string keys",
       Value(Value::Map{{Value(1), Value("x")}, {Value("k"), Value(true)}}),
       "0B 02000000 01 000000000000F03F 04 01000000 78 04 01000000 6B 03 01"},
      {"utc epoch", Value(DateTime::fromMillisecondsSinceEpoch(0, true)), "12 0000000000000000 01"},
      {"local epoch", Value(DateTime::fromMillisecondsSinceEpoch(0, false)),
       "12 0000000000000000 00"},
      {"date-time without zone", Value::of(vurn::DateTimeWithoutTZ{DateTime()}),
       "10 0000000000000000"},
      {"big int", Value::of(vurn::BigInt::parse("-12345")), "11 06 2D3132333435"},
      {"absent optional", Value(std::optional<DateTime>()), "00"},
      {"present optional", Value(std::optional<std::string>("a")), "04 01000000 61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = encodeValue(store_, c.value);
    EXPECT_EQ(bytes, hexBytes(c.hex));
    // The way back must give an equal value too; an absent optional comes back as plain null.
    EXPECT_EQ(decodeValue(store_, bytes), c.value);
  }
}

TEST_F(BinaryTest, GoldenFrames) {
  // The leading length covers the whole frame, itself included: 4 for the length, 2 for key type
  // and key length, 1 for the letter and 4 closing bytes make 11, or 0B.
  EXPECT_EQ(encodeFrames(store_, {vurn::Frame::deletion("a")}),
            hexBytes("0B000000 0101 61 3C8107BD"));
  // The same sum without the letter.
  EXPECT_EQ(encodeFrames(store_, {vurn::Frame::deletion("")}).size(), 10u);
  // An integer key has no length byte but a four-byte number: 4 + 1 + 4 + 4 = 13.
  EXPECT_EQ(encodeFrames(store_, {vurn::Frame::deletion(7)}).size(), 13u);
  // A stored null is a value: one type byte.
  const Bytes nullFrame = encodeFrames(store_, {vurn::Frame::put(1, Value())});
  // One byte more than the deletion above, which is how a stored null differs from a deleted key.
  // The size is asserted first because the next line reads ten bytes in; the four closing bytes
  // are left out there.
  ASSERT_EQ(nullFrame.size(), 14u);
  EXPECT_EQ(Bytes(nullFrame.begin(), nullFrame.begin() + 10), hexBytes("0E000000 00 01000000 00"));
}

TEST_F(BinaryTest, NestedRoundTripOfEveryKind) {
  // Needed for both directions, since the writer and the reader each look for an adapter for
  // Point.
  store_.registerAdapter(std::make_shared<PointAdapter>());
  auto point = std::make_shared<Point>(Point{-3, "p"});
  // The keys are of mixed kinds on purpose, null, a fraction and a boolean among them.
  const Value inner(Value::Map{
      {Value("bytes"), Value(Value::Bytes{0, 255})},
      {Value(7), Value(Value::IntList{-1, 0, 1LL << 40})},
      {Value(2.5), Value(Value::DoubleList{-0.5, 1e300})},
      {Value(false), Value(Value::BoolList{true})},
      {Value(), Value(Value::StringList{"", "ü", "\xF0\x9F\x98\x80"})},
      {Value("when"), Value(DateTime::fromMillisecondsSinceEpoch(-1234, true))},
      {Value("big"), Value::of(vurn::BigInt::parse("123456789012345678901234567890"))},
  });
  const Value value(Value::List{inner, Value(Value::List{Value::object(point), Value(1.5)}),
                                Value(Value::List{})});
  const Bytes bytes = encodeValue(store_, value);
  const Value back = decodeValue(store_, bytes);
  // The whole is compared by encoding it again, and the point by its fields further down.
  EXPECT_EQ(encodeValue(store_, back), bytes);
  const auto& list = back.asList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], inner);
  auto readPoint = list[1].asList()[0].as<Point>();
  ASSERT_TRUE(readPoint);
  EXPECT_EQ(readPoint->x, -3);
  EXPECT_EQ(readPoint->label, "p");
  EXPECT_EQ(encodeValue(store_, Value::object(point))[0], 37);  // type id 5 is type byte 37
}

TEST_F(BinaryTest, IntegersTravelAsBinary64) {
  struct Case {
    int64_t written;
    int64_t read;
  };
  // Up to 2^53 every integer has its own binary64 number. 2^53 + 1 lies halfway between two of
  // them and goes to the even one, 2^53.
  const int64_t p53 = int64_t{1} << 53;
  const std::vector<Case> cases = {
      {p53 + 1, p53},         {-(p53 + 1), -p53}, {p53, p53},
      {INT64_MAX, INT64_MAX},  // rounds up to 2^63, which saturates
      {INT64_MIN, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeValue(store_, encodeValue(store_, Value(c.written))).asInt(), c.read)
        << c.written;
  }
  // A stored fraction is dropped toward zero.
  for (auto [number, expected] :
       {std::pair<double, int64_t>{2.9, 2}, {-2.9, -2}, {1e30, INT64_MAX}}) {
    Bytes bytes = encodeValue(store_, Value(number));
    // Integer and double share the eight-byte body, so changing the type byte alone yields a
    // stored integer with a fraction, which the writer would not produce.
    bytes[0] = 1;
    EXPECT_EQ(decodeValue(store_, bytes).asInt(), expected) << number;
  }
  Bytes nan = encodeValue(store_, Value(std::nan("")));
  nan[0] = 1;
  // Infinite or huge numbers can be cut to the nearest limit, but a NaN has no integer to fall
  // back on.
  EXPECT_THROW(decodeValue(store_, nan), vurn::FormatError);
}

TEST_F(BinaryTest, BooleanBodyNonzeroIsTrue) {
  EXPECT_TRUE(decodeValue(store_, hexBytes("03 02")).asBool());
  // The same rule inside a list: 07 reads as true and 00 as false, although the writer puts 01 for
  // true.
  EXPECT_EQ(decodeValue(store_, hexBytes("08 02000000 0700")).asBoolList(),
            (Value::BoolList{true, false}));
}

TEST_F(BinaryTest, StrictUtf8BothWays) {
  const std::vector<std::string> bad = {
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xC3",              // cut short
      "\x80",              // stray continuation
      "abc\xFF",
      // Past and inside the blocks the ASCII scan skips whole.
      std::string(64, 'a') + "\xFF",
      std::string(100, 'a') + "\xC0\xAF" + std::string(100, 'b'),
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // A new writer for each text, so nothing left from a refused write carries over.
    vurn::BinaryWriterImpl writer(store_);
    EXPECT_THROW(writer.write(Value(text)), vurn::FormatError);
    EXPECT_THROW(writer.writeKey(vurn::Key(text)), vurn::FormatError);
    // The writer refuses these texts, so the stored form is put together by hand: type byte 04,
    // length, raw bytes. The length is copied in the machine's own byte order, which is the stored
    // one on a little-endian host.
    Bytes bytes = hexBytes("04");
    const uint32_t size = static_cast<uint32_t>(text.size());
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&size),
                 reinterpret_cast<const uint8_t*>(&size) + 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    EXPECT_THROW(decodeValue(store_, bytes), vurn::FormatError);
  }
  // U+10FFFF is the last code point allowed, right below the one refused above.
  EXPECT_EQ(decodeValue(store_, encodeValue(store_, Value("\xF4\x8F\xBF\xBF"))).asString(),
            "\xF4\x8F\xBF\xBF");
  // A two-byte letter between long ASCII runs: the scan has to stop for it and then pick up again.
  const std::string mixed = std::string(70, 'a') + "\xC3\xA9" + std::string(64, 'b');
  EXPECT_EQ(decodeValue(store_, encodeValue(store_, Value(mixed))).asString(), mixed);
}

TEST_F(BinaryTest, StringKeysAreMeasuredInUtf8Bytes) {
  vurn::BinaryWriterImpl writer(store_);
  // The key's length is stored in a single byte, so 255 is the most it can say.
  EXPECT_NO_THROW(writer.writeKey(vurn::Key(std::string(255, 'k'))));
  EXPECT_THROW(writer.writeKey(vurn::Key(std::string(256, 'k'))), vurn::VurnError);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "é";  // 200 bytes
  EXPECT_NO_THROW(writer.writeKey(vurn::Key(hundred)));
  std::string tooLong;
  for (int i = 0; i < 128; ++i) tooLong += "é";  // 128 characters, 256 bytes
  EXPECT_THROW(writer.writeKey(vurn::Key(tooLong)), vurn::VurnError);
  // Integer keys are stored as four unsigned bytes: negative numbers and 2^32 are refused, and
  // 2^32 - 1 is the largest that fits.
  EXPECT_THROW(writer.writeKey(vurn::Key(-1)), vurn::VurnError);
  EXPECT_THROW(writer.writeKey(vurn::Key(int64_t{1} << 32)), vurn::VurnError);
  EXPECT_NO_THROW(writer.writeKey(vurn::Key(0xFFFFFFFFLL)));
}

// Lists in lists, `levels` tagged values deep.
Value nested(int levels) {
  Value value;
  // Counts from one because the innermost null is a level itself: nested(1) is a bare null,
  // nested(3) a list in a list around it.
  for (int i = 1; i < levels; ++i) value = Value(Value::List{std::move(value)});
  return value;
}

TEST_F(BinaryTest, NestingIsBoundedOnBothSides) {
  const Value deepest = nested(vurn::kMaxValueDepth);
  // The limit itself is still allowed, in both directions.
  EXPECT_EQ(decodeValue(store_, encodeValue(store_, deepest)), deepest);
  EXPECT_THROW(encodeValue(store_, nested(vurn::kMaxValueDepth + 1)), vurn::VurnError);
  // Stored bytes far deeper than any writer makes: an error, not a stack overflow.
  Bytes deep;
  for (int i = 0; i < 25000; ++i) {
    // Type byte 0A and a count of one: each round opens a list whose single element is the next,
    // and the closing null ends the chain. Written by hand, since encodeValue() would refuse this
    // depth.
    for (uint8_t byte : {0x0A, 0x01, 0x00, 0x00, 0x00}) deep.push_back(byte);
  }
  deep.push_back(0x00);
  EXPECT_THROW(decodeValue(store_, deep), vurn::VurnError);
}

TEST_F(BinaryTest, BufferGrowsToPowersOfTwo) {
  vurn::BinaryWriterImpl fresh(store_, 0);
  fresh.writeString("abcd", false);
  EXPECT_EQ(fresh.bufferSize(), 8u);
  vurn::BinaryWriterImpl batch(store_, 4096);
  // These characters still fit into 4096 bytes, but the eight bytes of the double after them do
  // not. The buffer then skips 8192 and goes to 16384.
  batch.writeString(std::string(4090, 'x'), false);
  batch.writeDouble(1.0);
  EXPECT_EQ(batch.bufferSize(), 16384u);
}

TEST_F(BinaryTest, ReaderErrors) {
  // Turns either kind of error into its text. A decode that succeeds gives "no error", so it fails
  // the comparison instead of passing unnoticed.
  auto message = [&](const Bytes& bytes) -> std::string {
    try {
      decodeValue(store_, bytes);
    } catch (const vurn::VurnError& error) {
      return error.message();
    } catch (const std::range_error& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(message(hexBytes("0D")),
            "Cannot read, unknown typeId: 13. Did you forget to register an adapter?");
  // 0x25 is 37, the byte for a record with id 5, which no adapter in this test's store answers to.
  EXPECT_EQ(message(hexBytes("25")),
            "Cannot read, unknown typeId: 37. Did you forget to register an adapter?");
  EXPECT_EQ(message(hexBytes("01 0000")), "Not enough bytes available.");
  // A count larger than the bytes left fails before anything is set aside.
  EXPECT_EQ(message(hexBytes("0A FFFFFFFF 00")), "Not enough bytes available.");
  EXPECT_EQ(message(hexBytes("06 FFFFFFFF")), "Not enough bytes available.");
  EXPECT_EQ(message(hexBytes("0B FFFFFFFF")), "Not enough bytes available.");
  // The last byte, 02, stands where a key type is expected; the frames above use 00 for integer
  // and 01 for string keys.
  EXPECT_EQ(message(hexBytes("0C 01000000 01 61 02")),
            "Unsupported key type. Frame might be corrupted.");

  Bytes twoBytes = hexBytes("0102");
  vurn::BinaryReaderImpl reader(twoBytes.data(), twoBytes.size(), store_);
  // The limit hides the second byte although it is there. The refused read takes nothing, so after
  // resetLimit() that byte is still next.
  reader.limitAvailableBytes(1);
  EXPECT_EQ(reader.readByte(), 1);
  EXPECT_THROW(reader.readByte(), std::range_error);
  reader.resetLimit();
  EXPECT_EQ(reader.readByte(), 2);
  // Both bytes are used up, so even a limit of one asks for more than is left.
  EXPECT_THROW(reader.limitAvailableBytes(1), std::range_error);
}

TEST_F(BinaryTest, MapKeyStoredTwiceKeepsTheLaterValueInItsPlace) {
  // Three entries are stored: "a" with 1, 2 with null, and "a" with 3. The third replaces the
  // value of the first and adds no entry, so "a" stays ahead of 2.
  const Value map = decodeValue(
      store_, hexBytes("0B 03000000 04 01000000 61 01 000000000000F03F 01 0000000000000040 00 "
                       "04 01000000 61 01 0000000000000840"));
  ASSERT_EQ(map.asMap().size(), 2u);
  EXPECT_EQ(map.asMap()[0].key, Value("a"));
  EXPECT_EQ(map.asMap()[0].value, Value(3));
  EXPECT_EQ(map.asMap()[1].key, Value(2));
}

TEST_F(BinaryTest, WritingAnUnknownTypeFails) {
  vurn::BinaryWriterImpl writer(store_);
  try {
    // No adapter for Point is registered here. If the write went through, FAIL() would end the
    // test.
    writer.write(Value::of(Point{}));
    FAIL();
  } catch (const vurn::VurnError& error) {
    EXPECT_THAT(error.message(), ::testing::StartsWith("Cannot write, unknown type: "));
    // Only part of the type's name is asked for, so its exact spelling is left open.
    EXPECT_THAT(error.message(), ::testing::HasSubstr("Point"));
    EXPECT_THAT(error.message(), ::testing::EndsWith(". Did you forget to register an adapter?"));
  }
}

TEST_F(BinaryTest, DateTimesKeepMillisecondsAndTheirZone) {
  // The time ends in 123 milliseconds and 123 microseconds; the latter are lost when it is stored,
  // leaving 123'000.
  const auto dateTime = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'123, true);
  const Value back = decodeValue(store_, encodeValue(store_, Value(dateTime)));
  EXPECT_EQ(back.as<DateTime>()->microsecondsSinceEpoch(), 1'700'000'000'123'000);
  EXPECT_TRUE(back.as<DateTime>()->isUtc());
  // A date-time without zone has its own adapter although it wraps a date-time.
  const Value local = decodeValue(store_, hexBytes("10 0000000000408F40"));
  ASSERT_TRUE(local.as<vurn::DateTimeWithoutTZ>());
  EXPECT_EQ(local.as<vurn::DateTimeWithoutTZ>()->dateTime.millisecondsSinceEpoch(), 1000);
  EXPECT_FALSE(local.as<vurn::DateTimeWithoutTZ>()->dateTime.isUtc());
  // Outside the representable range.
  Bytes far = encodeValue(store_, Value(1e18));
  far[0] = 18;
  far.push_back(0);
  EXPECT_THROW(decodeValue(store_, far), std::range_error);
  // Here the number is fine and the zone byte is missing.
  EXPECT_THROW(decodeValue(store_, hexBytes("12 0000000000000000")), std::range_error);
}

TEST_F(BinaryTest, BigIntRefusesWhatIsNotADecimal) {
  // Parsing drops leading zeros and the sign of zero, so equal numbers have one text.
  EXPECT_EQ(vurn::BigInt::parse("-007").toString(), "-7");
  EXPECT_EQ(vurn::BigInt::parse("-0").toString(), "0");
  // The two bytes spell "1x"; the next line has no digits at all.
  EXPECT_THROW(decodeValue(store_, hexBytes("11 02 3178")), vurn::FormatError);
  EXPECT_THROW(decodeValue(store_, hexBytes("11 00")), vurn::FormatError);
  vurn::BinaryWriterImpl writer(store_);
  // 256 digits are one more than the one-byte length can hold, so a number that parses can still
  // be refused on writing.
  EXPECT_THROW(writer.write(Value::of(vurn::BigInt::parse(std::string(256, '9')))),
               vurn::VurnError);
}

}  // namespace
}  // namespace quorvel::testing
