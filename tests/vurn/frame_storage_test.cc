/*
 * Tests the frame checksum and the two ways of decoding frames: the full reader over bytes in
 * memory and the key reader over a file. The fixture gives the same bytes to either one and
 * collects the frames it delivers, so their results can be compared. Both return -1 when the input
 * ends on a whole frame, and otherwise the offset of the first bad frame. Tests make bad input by
 * flipping, cutting or rewriting encoded frames, and recompute the checksum when the damage has to
 * get past it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>

#include "app/vurn/box/keystore.h"
#include "app/vurn/io/frame_helper.h"
#include "app/vurn/util/crc32.h"
#include "app/vurn/util/vurn_error.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"
#include "tests/vurn/vurn_test_util.h"

namespace quorvel::testing {
namespace {

using vurn::Frame;
using vurn::Value;

class FrameReaderTest : public TempDirTest {
 protected:
  // The frames are those delivered before the reader stopped, so they are useful even when the
  // result is an offset.
  struct Read {
    int64_t result;
    std::vector<Frame> frames;
  };

  Read readAll(const Bytes& bytes) {
    Read read;
    read.result = vurn::FrameHelper::framesFromBytes(bytes.data(), bytes.size(), store_,
                                                     [&](Frame f) { read.frames.push_back(f); });
    return read;
  }

  Read readKeys(const Bytes& bytes) {
    // The key reader takes a path, so the bytes go to the same file on each call, replacing those
    // of the call before.
    writeFile(tempPath() / "box.vurn", toString(bytes));
    Read read;
    read.result =
        vurn::FrameIoHelper::keysFromFile(vurn::FileSystem::system(), tempPath() / "box.vurn",
                                          [&](Frame f) { read.frames.push_back(f); });
    return read;
  }

  vurn::VurnImpl store_;
};

// The checksum against the plain definition: one table lookup per byte.
uint32_t referenceCrc(const uint8_t* data, size_t length) {
  // Built once, on the first call. Each entry is the CRC of a single byte value, worked out bit by
  // bit with the reflected CRC-32 polynomial.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

TEST(ChecksumTest, MatchesTheDefinitionAtEveryLengthAndAlignment) {
  Bytes bytes(2100);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  // The offsets mix aligned and unaligned starts, and the lengths from 0 to 300 cover short tails
  // of every size for code that handles several bytes at a time.
  for (size_t offset : {0, 1, 3, 8, 15}) {
    for (size_t length = 0; length <= 300; ++length) {
      ASSERT_EQ(vurn::Crc32::compute(bytes.data(), offset, length),
                referenceCrc(bytes.data() + offset, length))
          << offset << " " << length;
    }
  }
  EXPECT_EQ(vurn::Crc32::compute(bytes.data(), 5, 2000), referenceCrc(bytes.data() + 5, 2000));
  const std::string check = "123456789";
  // The published check value of CRC-32 for these nine digits; it guards against the reference and
  // the tested code sharing one mistake.
  EXPECT_EQ(vurn::Crc32::compute(reinterpret_cast<const uint8_t*>(check.data()), 0, 9),
            0xCBF43926u);
}

TEST_F(FrameReaderTest, EmptyFileHasNoFrames) {
  EXPECT_EQ(readAll({}).result, -1);
  EXPECT_EQ(readKeys({}).result, -1);
}

TEST_F(FrameReaderTest, AnyFlippedByteIsFoundAtItsFrameByBothReaders) {
  // Mixes integer and string keys, a deletion, a list and a null value, so flips hit differently
  // shaped frames.
  const std::vector<Frame> frames = {Frame::put(1, Value("one")), Frame::deletion("a"),
                                     Frame::put("k", Value(Value::IntList{1, 2})),
                                     Frame::put(2, Value())};
  const Bytes good = encodeFrames(store_, frames);
  std::vector<int64_t> starts;
  {
    const Read read = readAll(good);
    ASSERT_EQ(read.result, -1);
    ASSERT_EQ(read.frames.size(), frames.size());
    // Frame starts come from the undamaged read and serve as the expected results below.
    for (const auto& frame : read.frames) starts.push_back(frame.offset);
    const Read keys = readKeys(good);
    ASSERT_EQ(keys.result, -1);
    // The key reader must agree on offsets and lengths, as a value is later found through them.
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(keys.frames[i].offset, starts[i]);
      EXPECT_EQ(keys.frames[i].length, read.frames[i].length);
    }
  }
  for (size_t offset = 0; offset < good.size(); ++offset) {
    Bytes bad = good;
    bad[offset] ^= 0x01;
    int64_t expected = 0;
    for (int64_t start : starts) {
      // Starts are in rising order, so the last match wins: with starts 0 and 20, a flip at 25
      // gives 20. A flip in a length field counts for the frame it begins.
      if (start <= static_cast<int64_t>(offset)) expected = start;
    }
    SCOPED_TRACE("flipped byte " + std::to_string(offset));
    const Read read = readAll(bad);
    EXPECT_EQ(read.result, expected);
    EXPECT_EQ(readKeys(bad).result, expected);
    // The frames before the damage are all there.
    size_t before = 0;
    while (before < starts.size() && starts[before] < expected) ++before;
    EXPECT_EQ(read.frames.size(), before);
  }
}

TEST_F(FrameReaderTest, CutFilesEndAtTheLastWholeFrame) {
  const Bytes good = encodeFrames(store_, {Frame::put(1, Value("x")), Frame::put(2, Value("y"))});
  // Both frames have an integer key and a one-letter string, so they are equally long and the
  // second starts at half the size.
  const size_t first = good.size() / 2;
  for (size_t cut = 1; cut < good.size(); ++cut) {
    const Bytes bytes(good.begin(), good.begin() + cut);
    // A cut inside the first frame gives 0, a cut on the border leaves one whole frame and gives
    // -1, and a later cut gives the start of the second frame.
    const int64_t expected = cut < first ? 0 : (cut == first ? -1 : first);
    EXPECT_EQ(readAll(bytes).result, expected) << cut;
    EXPECT_EQ(readKeys(bytes).result, expected) << cut;
  }
}

TEST_F(FrameReaderTest, LengthBelowEightIsBadWhateverFollows) {
  Bytes bytes = encodeFrames(store_, {Frame::deletion("a")});
  // The length is little-endian and this frame is short, so changing the low byte alone makes it
  // 7.
  bytes[0] = 7;
  EXPECT_EQ(readAll(bytes).result, 0);
  EXPECT_EQ(readKeys(bytes).result, 0);
  // A length far beyond the file never makes the key reader allocate it.
  bytes[0] = 0xFF;
  // Together with the byte above, the length becomes 0x7F0000FF, about 2.1 billion.
  bytes[3] = 0x7F;
  EXPECT_EQ(readKeys(bytes).result, 0);
}

TEST_F(FrameReaderTest, UndecodableValueWithGoodChecksumThrowsInTheFullReaderOnly) {
  Bytes bytes = encodeFrames(store_, {Frame::put(1, Value(1))});
  // Turn the type byte into an unregistered one and fix the checksum.
  bytes[9] = 40;
  // The checksum covers all but the last four bytes, which hold the checksum itself.
  const uint32_t crc = vurn::Crc32::compute(bytes.data(), 0, bytes.size() - 4);
  std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
  // The checksum matches, so this is not reported as damage by an offset; the full reader throws,
  // while the key reader never decodes the value and accepts the frame.
  EXPECT_THROW(readAll(bytes), vurn::VurnError);
  const Read keys = readKeys(bytes);
  EXPECT_EQ(keys.result, -1);
  ASSERT_EQ(keys.frames.size(), 1u);
  EXPECT_TRUE(keys.frames[0].lazy);
}

TEST_F(FrameReaderTest, ValueNestedTooDeeplyIsABadFrame) {
  // A good frame comes first, so the expected offset is not zero and shows that the second frame
  // was the one rejected.
  Bytes bytes = encodeFrames(store_, {Frame::put(1, Value(1))});
  const size_t start = bytes.size();
  // A frame of key 2 whose value is 25,000 nested lists, with a matching checksum.
  Bytes frame = hexBytes("00000000 00 02000000");
  // Each round opens a list whose only element is the next list; the byte added after the loop is
  // the innermost value.
  for (int i = 0; i < 25000; ++i) {
    for (uint8_t byte : {0x0A, 0x01, 0x00, 0x00, 0x00}) frame.push_back(byte);
  }
  frame.push_back(0x00);
  frame = sealedFrame(std::move(frame));
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  const Read read = readAll(bytes);
  // Unlike an unknown type, excessive depth is reported as an offset and not thrown, and the frame
  // before it is still delivered.
  EXPECT_EQ(read.result, static_cast<int64_t>(start));
  EXPECT_EQ(read.frames.size(), 1u);
}

TEST_F(FrameReaderTest, BytesAfterTheValueInsideTheChecksumAreSkipped) {
  Bytes bytes = encodeFrames(store_, {Frame::put(1, Value(true))});
  // Drops the old checksum, so that the extra byte lies between the value and the new one.
  bytes.resize(bytes.size() - 4);
  bytes.push_back(0xAB);  // extra byte covered by the checksum
  // The length has to count the extra byte; the frame is short enough that the low byte does not
  // overflow.
  bytes[0] += 1;
  const uint32_t crc = vurn::Crc32::compute(bytes.data(), 0, bytes.size());
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&crc),
               reinterpret_cast<const uint8_t*>(&crc) + 4);
  const Read read = readAll(bytes);
  EXPECT_EQ(read.result, -1);
  ASSERT_EQ(read.frames.size(), 1u);
  EXPECT_EQ(read.frames[0].value, Value(true));
}

TEST_F(FrameReaderTest, KeyReaderGrowsForAFrameLongerThanItsBuffer) {
  // The second frame shows that the reader carries on at the right place after the long one.
  const Bytes bytes = encodeFrames(
      store_, {Frame::put(1, Value(std::string(100000, 'x'))), Frame::put(2, Value(1))});
  const Read keys = readKeys(bytes);
  EXPECT_EQ(keys.result, -1);
  ASSERT_EQ(keys.frames.size(), 2u);
  // The first frame starts at 0, so its length is also the offset of the second.
  EXPECT_EQ(keys.frames[1].offset, static_cast<int64_t>(*keys.frames[0].length));
}

}  // namespace
}  // namespace quorvel::testing
