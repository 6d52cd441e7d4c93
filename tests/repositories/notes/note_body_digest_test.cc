/*
 * Checks the byte count and CRC-32 of a note body as it goes out in UTF-8, against fixed values
 * and against bodies with the replacement character written out. The later tests pin two limits:
 * the size above which a body is too large to sync, and the cost and count at which a batch of
 * items closes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "app/repositories/notes/note_body_digest.h"

namespace quorvel::testing {
namespace {

std::string repeated(std::string_view unit, size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(NoteBodyDigest, MatchesTheStandardCrcAndCountsBytesAsSent) {
  struct Case {
    std::string body;
    int64_t bytes;
    uint32_t crc32;
  };
  for (const Case& c : std::vector<Case>{
           {"", 0, 0},
           {"123456789", 9, 0xCBF43926u},
           {"The quick brown fox jumps over the lazy dog", 43, 0x414FA339u},
           // Ill-formed sequences go out as U+FFFD: a lone surrogate written in UTF-8 form, a
           // stray continuation byte and a cut sequence at the end.
           {"\xED\xA0\x80", 9, noteBodyDigest("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD").crc32},
           {"a\x80z", 5, noteBodyDigest("a\xEF\xBF\xBDz").crc32},
           {"\xF0\x9F\x98", 3, noteBodyDigest("\xEF\xBF\xBD").crc32},
           {"\xF0\x9F\x98\x80", 4, noteBodyDigest("\xF0\x9F\x98\x80").crc32},
       }) {
    // The digest and utf8LengthOf must agree on the length after replacement: "a\x80z" holds 3
    // bytes but counts as 5, because the stray byte goes out as three.
    EXPECT_EQ(noteBodyDigest(c.body), (NoteBodyDigest{c.bytes, c.crc32})) << c.body;
    EXPECT_EQ(utf8LengthOf(c.body), c.bytes) << c.body;
  }
  EXPECT_EQ(noteBodyDigest("").toString(), "NoteBodyDigest(0 bytes, crc32 0)");
  std::ostringstream out;
  out << noteBodyDigest("123456789");
  EXPECT_EQ(out.str(), "NoteBodyDigest(9 bytes, crc32 3421780262)");
  EXPECT_NE(noteBodyDigest("note a"), noteBodyDigest("note b"));
}

TEST(NoteBodyDigest, TooLargeToSyncAboveFifteenMillionBytes) {
  EXPECT_FALSE(isNoteBodyTooLargeToSync(std::string(15'000'000, 'a')));
  EXPECT_TRUE(isNoteBodyTooLargeToSync(std::string(15'000'001, 'a')));
  // The limit counts bytes, not characters: 5,000,001 characters pass at two bytes each and fail
  // at three.
  EXPECT_FALSE(isNoteBodyTooLargeToSync(repeated("\u00e9", 5'000'001)));  // 10,000,002 bytes
  EXPECT_TRUE(isNoteBodyTooLargeToSync(repeated("\u4e2d", 5'000'001)));   // 15,000,003 bytes
  // 5,000,000 stray bytes go out as 15,000,000 bytes; one more tips it over.
  EXPECT_FALSE(isNoteBodyTooLargeToSync(std::string(5'000'000, '\x80')));
  EXPECT_TRUE(isNoteBodyTooLargeToSync(std::string(5'000'000, '\x80') + "a"));
}

TEST(NoteBodyDigest, BatchesCloseAtFourMebibytesOrFiveHundredItems) {
  const std::function<int64_t(const int64_t&)> cost = [](const int64_t& units) {
    return units + 1024;
  };
  auto sizes = [&](const std::vector<int64_t>& items) {
    std::vector<size_t> out;
    for (const auto& batch : batchBySize(items, cost)) out.push_back(batch.size());
    return out;
  };
  using ::testing::ElementsAre;
  EXPECT_THAT(sizes(std::vector<int64_t>(600, 10)), ElementsAre(500, 100));
  EXPECT_THAT(sizes({3'000'000, 2'000'000}), ElementsAre(1, 1));
  // An item above the size limit is not dropped; it travels in a batch of its own, and the order
  // of the items is kept.
  EXPECT_THAT(sizes({10, 5'000'000, 10}), ElementsAre(1, 1, 1));
  // Each item costs 1,001,024, so four make 4,004,096 and a fifth would pass 4,194,304.
  EXPECT_THAT(sizes(std::vector<int64_t>(24, 1'000'000)), ElementsAre(4, 4, 4, 4, 4, 4));
  EXPECT_TRUE(batchBySize(std::vector<int64_t>{}, cost).empty());
}

}  // namespace
}  // namespace quorvel::testing
