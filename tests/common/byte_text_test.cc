#include "app/common/text/byte_text.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvel::testing {
namespace {

TEST(ByteText, HexAndPercentEncoding) {
  const std::array<unsigned char, 4> bytes = {0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ(lowerHex(bytes), "000fa0ff");
  EXPECT_EQ(lowerHex({}), "");

  // Letters and digits always stay, the plain set decides the rest, every other byte is encoded.
  EXPECT_EQ(percentEncoded("aZ9-_.~ /:", "-_~"), "aZ9-_%2E~%20%2F%3A");
  EXPECT_EQ(percentEncoded("a.b(c)", "."), "a.b%28c%29");
  EXPECT_EQ(percentEncoded("\xC3\xA9", "-"), "%C3%A9");
  EXPECT_EQ(percentEncoded(std::string_view("\0", 1), "-"), "%00");
}

}  // namespace
}  // namespace quorvel::testing
