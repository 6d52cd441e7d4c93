/*
 * Exercises text helpers where bytes, UTF-16 units and code points give different answers: length,
 * cutting, order, conversion, trimming, case and repair of bad UTF-8. UUID and JSON checks follow,
 * the latter again with broken bytes. Non-ASCII input is mostly spelled as byte escapes, so a case
 * shows exactly what goes in. Two emoji serve several tests, one a single surrogate pair and one a
 * joined sequence.
 */
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <set>
#include <string>

#include "app/common/json.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"
#include "app/common/uuid.h"

namespace quorvel::testing {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
// The units are 2+1+2+1+2 and the bytes 4+3+4+3+4, so the man and the first joiner take 3 units or
// 7 bytes.
const std::string kFamily =                    // man ZWJ woman ZWJ girl: 8 units
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

TEST(Utf16Test, LengthCountsCodeUnits) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("\xC3\xA9\xE2\x82\xAC"), 2u);  // é€
  EXPECT_EQ(utf16Length(kGrin), 2u);
  EXPECT_EQ(utf16Length(kFamily), 8u);
  // The literal is split because a hex escape takes in the hex digits that follow it: without the
  // break, "b" would become part of the escape.
  EXPECT_EQ(utf16Length("a\xFF"
                        "b"),
            3u);  // an ill-formed byte counts as one U+FFFD
}

TEST(Utf16Test, CutsNeverSplitASurrogatePair) {
  const std::string text = "ab" + kGrin + "c";
  struct Row {
    size_t units;
    std::string expected;
  };
  // A limit of 3 falls between the halves of the emoji, so the result stops at "ab", one unit
  // short of what was asked. A limit beyond the end gives the whole text.
  for (const Row& row : {Row{0, ""}, Row{2, "ab"}, Row{3, "ab"}, Row{4, "ab" + kGrin}, Row{5, text},
                         Row{99, text}}) {
    EXPECT_EQ(utf16Prefix(text, row.units), row.expected) << row.units;
  }
  // Between the members of a joined emoji is a legal cut; inside one member is not.
  EXPECT_EQ(utf16Prefix(kFamily, 3), kFamily.substr(0, 7));
  // The fourth unit is the first half of the woman, so the cut falls back to 3 units, the same 7
  // bytes as above.
  EXPECT_EQ(utf16Prefix(kFamily, 4), kFamily.substr(0, 7));
  const std::string family = kFamily + "z";
  // The text has 9 units, so the loop tries each cut and one limit past the end.
  for (size_t units = 0; units <= 10; ++units) {
    std::string_view cut = utf16Prefix(family, units);
    EXPECT_TRUE(isValidUtf8(cut)) << units;
    EXPECT_LE(utf16Length(cut), units);
  }
}

TEST(Utf16Test, ComparesInCodeUnitOrder) {
  const std::string halfwidth = "\xEF\xBD\xA1";  // U+FF61: after any surrogate in UTF-16
  // The emoji starts with unit 0xD83D, which is below 0xFF61, although its code point is higher.
  // In UTF-8 it starts with 0xF0 against 0xEF, hence the opposite result on the next line.
  EXPECT_LT(compareUtf16(kGrin, halfwidth), 0);
  EXPECT_GT(std::string(kGrin).compare(halfwidth), 0);  // byte order disagrees
  EXPECT_GT(compareUtf16(halfwidth, kGrin), 0);
  EXPECT_LT(compareUtf16("a", "ab"), 0);
  EXPECT_EQ(compareUtf16("same" + kGrin, "same" + kGrin), 0);
  // Both share the high surrogate 0xD83D, so the low ones decide: 0xDE00 before 0xDE01.
  EXPECT_LT(compareUtf16("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"), 0);
  EXPECT_LT(compareUtf16("B", "a"), 0);
}

TEST(Utf16Test, ConvertsBothWays) {
  std::string text = "x\xC3\xA9" + kGrin;
  std::u16string units = toUtf16(text);
  // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
  // ten, 0x200, to 0xDC00.
  EXPECT_EQ(units, (std::u16string{u'x', u'\u00E9', 0xD83D, 0xDE00}));
  EXPECT_EQ(fromUtf16(units), text);
  // Half a pair has no UTF-8 form, so it becomes U+FFFD, whether it stands at the end or at the
  // start.
  EXPECT_EQ(fromUtf16(std::u16string{u'a', 0xD83D}), "a\xEF\xBF\xBD");
  EXPECT_EQ(fromUtf16(std::u16string{0xDE00, u'b'}),
            "\xEF\xBF\xBD"
            "b");
}

TEST(UnicodeTextTest, TrimRemovesUnicodeSpaceAndByteOrderMark) {
  EXPECT_EQ(trimUnicode("\xEF\xBB\xBF\xC2\xA0 \t x y \xE3\x80\x80\n\xE2\x80\xA8"), "x y");
  EXPECT_EQ(trimUnicode(" \xE2\x80\x8B "), "\xE2\x80\x8B");  // zero-width space is not white
  EXPECT_EQ(trimUnicode("   "), "");
  EXPECT_EQ(trimUnicodeLeft("  a  "), "a  ");
  EXPECT_EQ(trimUnicodeRight("  a  "), "  a");
  EXPECT_EQ(trimUnicodeRight("a\xE2\x80\x82"), "a");  // en space
  EXPECT_EQ(trimUnicodeRight("a\x80"), "a\x80");      // a stray byte is not space
}

TEST(UnicodeTextTest, CaseMappingIgnoresTheLocale) {
  // The ICU default locale is shared by the whole process, so it is saved here and put back below
  // for the tests that follow.
  const std::string previous = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  // Under Turkish rules "I" lowers to a dotless i and "i" rises to a dotted capital, so mapping by
  // the default locale would fail the next checks.
  uloc_setDefault("tr_TR", &status);
  EXPECT_EQ(toLowerCase("TITLE"), "title");
  EXPECT_EQ(toLowerCase("I\xC3\x89"), "i\xC3\xA9");  // IÉ -> ié, no dotless i
  EXPECT_EQ(toUpperCase("i"), "I");
  uloc_setDefault(previous.c_str(), &status);
  // Upper case can have more characters than the input: six become seven here.
  EXPECT_EQ(toUpperCase("stra\xC3\x9F"
                        "e"),
            "STRASSE");
  EXPECT_EQ(toLowerCase("\xCE\x91\xCE\x92" + kGrin), "\xCE\xB1\xCE\xB2" + kGrin);
  EXPECT_EQ(toLowerCase("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8Test, ValidityAndReplacement) {
  struct Row {
    std::string given;
    bool valid;
    std::string repaired;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // The number of replacements depends on how far the bytes could still start a valid sequence. F0
  // 9F 98 could, so the three become one U+FFFD; C0, ED A0 and F4 90 cannot, so each byte is
  // replaced by itself. The row with a zero byte gives its length, as the text would otherwise end
  // there.
  const Row rows[] = {
      {"plain", true, "plain"},
      {fffd, true, fffd},
      {kGrin, true, kGrin},
      {"\xC3\x28", false, fffd + "("},
      {"\xC0\xAF", false, fffd + fffd},             // overlong
      {"\xED\xA0\x80", false, fffd + fffd + fffd},  // encoded surrogate
      {"a\xF0\x9F\x98"
       "b",
       false, "a" + fffd + "b"},  // truncated sequence: one replacement
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {std::string("nul\0byte", 8), true, std::string("nul\0byte", 8)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isValidUtf8(row.given), row.valid) << row.given;
    EXPECT_EQ(toValidUtf8(row.given), row.repaired) << row.given;
  }
}

TEST(UuidTest, VersionFourFromSecureRandom) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = newUuidV4();
    ASSERT_TRUE(isUuid(id)) << id;
    EXPECT_EQ(id[14], '4');
    // This digit holds the variant: its top two bits are 1 and 0, which leaves 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id, toLowerCase(id));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
  // One digit short, then a wrong separator. Upper case is accepted on reading, although new IDs
  // are lower case.
  EXPECT_FALSE(isUuid("123e4567-e89b-12d3-a456-42661417400"));
  EXPECT_FALSE(isUuid("123e4567+e89b-12d3-a456-426614174000"));
  EXPECT_TRUE(isUuid("123E4567-E89B-12D3-A456-426614174000"));
}

TEST(JsonTest, KeepsKeyOrderAndReplacesBadUtf8WhenDumping) {
  OrderedJson body;
  body["cursor"] = nullptr;
  body["b\xFF"] = "x\xC3";
  body["a"] = 1;
  // Keys are repaired as well as values, and "cursor" stays first because it was inserted first,
  // not sorted behind "a".
  EXPECT_EQ(dumpJson(body), "{\"cursor\":null,\"b\xEF\xBF\xBD\":\"x\xEF\xBF\xBD\",\"a\":1}");
  EXPECT_EQ(dumpJson(nlohmann::json{{"k", "\xFF"}}), "{\"k\":\"\xEF\xBF\xBD\"}");
  EXPECT_EQ(dumpJson(OrderedJson{{"z", 1}, {"y", 2}}, 1), "{\n \"z\": 1,\n \"y\": 2\n}");
  std::optional<OrderedJson> parsed = tryParseJson("{\"z\":1,\"a\":[true]}");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->begin().key(), "z");
  EXPECT_FALSE(tryParseJson("{").has_value());
  // The text must be one complete JSON value: anything after it fails the parse, just as empty
  // text does.
  EXPECT_FALSE(tryParseJson("{} extra").has_value());
  EXPECT_FALSE(tryParseJson("").has_value());
}

}  // namespace
}  // namespace quorvel::testing
