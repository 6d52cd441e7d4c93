/*
 * Checks the nesting limit of tryParseJson from both sides: a text exactly kMaxJsonDepth levels
 * deep is accepted, and one level more gives a false result.
 */
#include "app/common/json.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

std::string nested(size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonParseTest, NestingDeeperThanTheLimitIsRefused) {
  EXPECT_TRUE(tryParseJson(nested(kMaxJsonDepth, '[', ']')));
  EXPECT_FALSE(tryParseJson(nested(kMaxJsonDepth + 1, '[', ']')));
  EXPECT_FALSE(tryParseJson(nested(200'000, '[', ']')));

  std::string objects;
  // With <= the loop runs kMaxJsonDepth + 1 times, so the objects go one level past the limit, and
  // as many braces close them.
  for (size_t i = 0; i <= kMaxJsonDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kMaxJsonDepth + 1, '}');
  EXPECT_FALSE(tryParseJson(objects));

  // Brackets inside texts, escaped quotes among them, are no nesting.
  const std::string text = R"({"a":")" + std::string(1000, '[') + R"(\"[{", "b":[[1]]})";
  std::optional<OrderedJson> value = tryParseJson(text);
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["b"], OrderedJson::parse("[[1]]"));
}

}  // namespace
}  // namespace quorvel
