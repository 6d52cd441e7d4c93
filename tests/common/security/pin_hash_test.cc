/*
 * Checks PIN key derivation against published PBKDF2 vectors, then the text form in which salts
 * and keys are handled. Salts are made by newSalt and passed as Base64 to deriveSync or derive,
 * and matches compares the resulting keys. Bad input surfaces as PinHashError, from the
 * synchronous call as well as from the awaited task.
 */
#include "app/common/security/pin_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/common/text/base64.h"
#include "tests/support/await_task.h"

namespace quorvel::testing {
namespace {

// Writes the high four bits first and in lower case, to match the spelling of the vectors: 0xAC
// becomes "ac".
std::string hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// RFC 7914, section 11: PBKDF2-HMAC-SHA256 with a 64-byte output.
TEST(PinHashTest, Pbkdf2MatchesThePublishedVectors) {
  // SHA-256 yields 32 bytes a block, so 64 bytes need two. The second half of the expected text
  // therefore checks that the block counter advances.
  EXPECT_EQ(hex(PinHash::pbkdf2(1, "passwd", bytesOf("salt"), 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(hex(PinHash::pbkdf2(80000, "Password", bytesOf("NaCl"), 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(PinHashTest, DerivationDependsOnPinAndSaltAndGivesA44CharacterKey) {
  const std::string salt = PinHash::newSalt();
  const std::string key = PinHash::deriveSync("246810", salt, 1000);
  // 32 bytes take 11 Base64 groups of four characters, padding included.
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(PinHash::deriveSync("246810", salt, 1000), key);
  EXPECT_NE(PinHash::deriveSync("246811", salt, 1000), key);
  EXPECT_NE(PinHash::deriveSync("246810", PinHash::newSalt(), 1000), key);
  // The iteration count changes the key, so a key can only be checked with the count it was
  // derived with.
  EXPECT_NE(PinHash::deriveSync("246810", salt, 1001), key);
}

TEST(PinHashTest, NewSaltsAreFreshSixteenByteBase64) {
  std::set<std::string> salts;
  for (int i = 0; i < 20; ++i) {
    std::string salt = PinHash::newSalt();
    // 16 bytes fill five groups of three with one byte left over, which makes six groups of four
    // characters.
    EXPECT_EQ(salt.size(), 24u);
    auto bytes = decodeBase64(salt);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 16u);
    salts.insert(salt);
  }
  EXPECT_EQ(salts.size(), 20u);
}

TEST(PinHashTest, MatchesOnlyIdenticalTexts) {
  const std::string key = PinHash::deriveSync("123456", "AAAAAAAAAAAAAAAAAAAAAA==", 10);
  std::string lastByte = key;
  // The replacement depends on the old character so that the two texts are sure to differ.
  lastByte.back() = lastByte.back() == 'A' ? 'B' : 'A';
  EXPECT_TRUE(PinHash::matches(key, key));
  EXPECT_FALSE(PinHash::matches(key, lastByte));
  EXPECT_FALSE(PinHash::matches(key, key.substr(0, 43)));
  EXPECT_FALSE(PinHash::matches(key, ""));
}

TEST(PinHashTest, RefusesSaltsThatAreNotStrictBase64OfSixteenBytes) {
  // Besides empty and malformed text, the list has a salt without its padding and one ending in
  // "B==". There 22 symbols carry 132 bits for 128 bits of data, and the "B" sets one of the four
  // spare bits, which strict decoding refuses.
  for (const char* salt : {"", "not base64 at all!!!!!!!", "AAAAAAAAAAAAAAAAAAAAAA",
                           "AAAAAAAAAAAAAAAAAAAAAB==", "AAAAAAAAAAAAAAAAAAAA", "AAAA AAAAAAAAAAAAAAAAA=="}) {
    SCOPED_TRACE(salt);
    EXPECT_THROW(PinHash::deriveSync("123456", salt, 10), PinHashError);
  }
  // The salt is valid here, so the refusal is due to the zero iteration count.
  EXPECT_THROW(PinHash::deriveSync("123456", PinHash::newSalt(), 0), PinHashError);
}

class PinHashAsyncTest : public MainLoopTest {};

TEST_F(PinHashAsyncTest, DeriveRunsOffTheCallerAndAgreesWithTheSynchronousForm) {
  const std::string salt = PinHash::newSalt();
  // derive takes no count and uses kDefaultIterations, so the synchronous call has to name it to
  // get the same key.
  EXPECT_EQ(awaitTask(PinHash::derive("246810", salt)),
            PinHash::deriveSync("246810", salt, PinHash::kDefaultIterations));
  EXPECT_THROW(awaitTask(PinHash::derive("246810", "bad")), PinHashError);
}

}  // namespace
}  // namespace quorvel::testing
