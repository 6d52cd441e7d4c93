/*
 * Tests a forward JSON reader against the tree parser, tryParseJson, which serves as the reference
 * for what is accepted and which values come out. The reader is used step by step: a typed read
 * either takes the value or leaves it in place, so that skipValue can still return it as text. The
 * split function builds on the same idea and keeps chosen arrays as raw element texts beside a
 * tree of the remaining members.
 */
#include "app/common/json_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// Needs expectEnd after the value, or text such as "{} {}" would pass on its first value. Only
// JsonReadError counts as a refusal; other exceptions reach the test.
std::optional<OrderedJson> readWhole(std::string_view text) {
  try {
    JsonReader in(text);
    OrderedJson value = in.readValue();
    in.expectEnd();
    return value;
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

// The reader takes exactly the text the tree parser takes, with the same values and kinds.
TEST(JsonReaderTest, AcceptsAndReadsAsTheTreeParserDoes) {
  // Exactly the greatest depth allowed. The list also has a text with one more level, so both
  // sides of the limit are compared.
  const std::string deep(kMaxJsonDepth, '[');
  const std::string deepEnd(kMaxJsonDepth, ']');
  const std::vector<std::string> cases = {
      "{}", "[]", " \t\r\n{ \"a\" : [ 1 , 2 ] } \n", "\xEF\xBB\xBF{\"a\":1}", "0", "-0", "12",
      "-12", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "0.1", "-1.5e-3", "1E+2", "1e400", "-1e400", "1e-400",
      "0.30000000000000004", "\"plain\"", R"("esc \" \\ \/ \b \f \n \r \t")",
      R"("\u00e9\u20AC\ud83d\ude00\u0000")", "\"\xC3\xA9 raw\"", "true", "false", "null",
      R"({"k":1,"k":2,"j":3})", R"([{"x":0.25,"y":null},{"x":"1","y":true}])", deep + deepEnd,
      // Refused.
      "", " ", "{", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "-", "1.", ".5",
      "+1", "1e", "1e+", "--1", "[1 2]", "{} {}", "tru", "nul", "True", "\"open", "\"\t\"",
      R"("\x")", R"("\u12")", R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", "[1]x",
      "\xEF\xBB{}", "/* c */ 1", "NaN", "Infinity", deep + "[" + "]" + deepEnd, std::string(400, '9'),
      std::string(300, '9') + ".5"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const std::optional<OrderedJson> expected = tryParseJson(text);
    const std::optional<OrderedJson> read = readWhole(text);
    // The reference decides for each text whether it is accepted; the grouping in the list is not
    // checked.
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (!expected) continue;
    // The kind is compared separately, because equal output text does not prove an equal kind.
    EXPECT_EQ(read->type(), expected->type());
    EXPECT_EQ(dumpJson(*read), dumpJson(*expected));
  }
}

TEST(JsonReaderTest, NumbersAreReadAsTheTreeGivesThem) {
  // Includes numbers that a double cannot hold exactly: 9007199254740993 is 2^53 + 1, so both
  // sides have to round alike.
  const std::vector<std::string> numbers = {"0",    "-0",     "7",      "-7",   "0.5",  "1e2",
                                            "-0.0", "1e-400", "9007199254740993",
                                            "18446744073709551617"};
  for (const std::string& text : numbers) {
    SCOPED_TRACE(text);
    JsonReader in(text);
    auto value = in.readNumberIfAny();
    ASSERT_TRUE(value.has_value());
    const double expected = tryParseJson(text)->get<double>();
    // -0.0 == 0.0 is true, so the comparison below would miss a lost sign.
    EXPECT_EQ(std::signbit(*value), std::signbit(expected));
    // NaN is not equal even to itself and would fail the comparison.
    if (!std::isnan(expected)) {
      EXPECT_EQ(*value, expected);
    }
  }
  JsonReader notANumber(" \"1\"");
  EXPECT_FALSE(notANumber.readNumberIfAny().has_value());
  // The failed read used up nothing but perhaps the leading space, so the string is still there to
  // be skipped.
  EXPECT_EQ(notANumber.skipValue(), "\"1\"");
}

// Only the exact compact form is read as a pair; any other object is left whole for the caller.
TEST(JsonReaderTest, ANumberPairIsReadOnlyInItsCompactForm) {
  JsonReader pair(R"( {"x":0.25,"y":-1e2})");
  auto read = pair.readNumberPairIfAny("x", "y");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->first, 0.25);
  EXPECT_EQ(read->second, -100.0);
  pair.expectEnd();

  // Each differs in one way: order, a space, an extra or missing member, a value that is no
  // number, or a key that is escaped or longer.
  const std::vector<std::string> others = {
      R"({"y":1,"x":2})",   R"({"x": 1,"y":2})",   R"({"x":1,"y":2,"z":3})", R"({"x":1})",
      R"({"x":"1","y":2})", R"({"x":1,"y":null})", R"({"\u0078":1,"y":2})", R"({"xx":1,"y":2})",
      "[1,2]",              "null"};
  for (const std::string& text : others) {
    SCOPED_TRACE(text);
    JsonReader in(text);
    EXPECT_FALSE(in.readNumberPairIfAny("x", "y").has_value());
    // The whole object comes back, which proves that the failed attempt did not move past its
    // beginning.
    EXPECT_EQ(in.skipValue(), text);
  }
  // A number the tree parser refuses fails here as there.
  JsonReader bad(R"({"x":1.,"y":2})");
  // Having no pair gives an empty optional, but broken JSON throws.
  EXPECT_THROW(bad.readNumberPairIfAny("x", "y"), JsonReadError);
}

TEST(JsonReaderTest, ASplitKeepsTheNamedArraysAsText) {
  auto text = std::make_shared<const std::string>(
      R"({"cursor":"c","pages":[{"id":"a"} , 3,[1]],"other":[1],"pages2":{"id":1}})");
  auto split = trySplitJsonObject(text, {"pages", "pages2", "missing"});
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(dumpJson(split->tree), R"({"cursor":"c","other":[1],"pages2":{"id":1}})");
  // "pages2" is an object, so it stays in the tree although it was named, and "missing" gets no
  // entry.
  ASSERT_EQ(split->arrays.size(), 1u);
  EXPECT_THAT(split->arrays.at("pages").elements, ElementsAre(R"({"id":"a"})", "3", "[1]"));

  // A repeated member replaces the earlier one, kept or not.
  auto repeated = trySplitJsonObject(
      std::make_shared<const std::string>(R"({"pages":[1],"pages":null,"rows":5,"rows":[2]})"),
      {"pages", "rows"});
  ASSERT_TRUE(repeated.has_value());
  // The last value decides the place: "pages" ends as null and is in the tree, "rows" ends as an
  // array and leaves it.
  EXPECT_EQ(dumpJson(repeated->tree), R"({"pages":null})");
  EXPECT_THAT(repeated->arrays.at("rows").elements, ElementsAre("2"));

  // Whatever the tree parser refuses, nested rows too, is refused whole.
  for (const char* bad : {R"({"pages":[{"id":}]})", R"({"pages":[1,]})", R"({"pages":[1]} x)",
                          R"({"pages":[{"x":1e400}]})"}) {
    EXPECT_FALSE(trySplitJsonObject(std::make_shared<const std::string>(bad), {"pages"}))
        << bad;
  }
  // The object and the "pages" array are two levels, so with the inner brackets the depth is
  // kMaxJsonDepth + 1. Rows kept as text still count from the outermost level.
  const std::string deep = R"({"pages":[)" + std::string(kMaxJsonDepth - 1, '[') +
                           std::string(kMaxJsonDepth - 1, ']') + "]}";
  EXPECT_FALSE(trySplitJsonObject(std::make_shared<const std::string>(deep), {"pages"}));
  auto array = trySplitJsonObject(std::make_shared<const std::string>("[1]"), {"pages"});
  ASSERT_TRUE(array.has_value());
  // Valid JSON that is not an object is no failure; it comes back whole as the tree.
  EXPECT_TRUE(array->tree.is_array());
}

}  // namespace
}  // namespace quorvel
