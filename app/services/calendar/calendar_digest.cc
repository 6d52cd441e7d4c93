/*
 * Hashes text with OpenSSL's one-shot SHA-1 and derives the hex form and a small colour number
 * from that same digest.
 */
#include "app/services/calendar/calendar_digest.h"

#include <openssl/sha.h>

#include <stdexcept>

#include "app/common/text/byte_text.h"

namespace quorvel {

std::array<unsigned char, 20> calendarSha1(std::string_view text) {
  std::array<unsigned char, 20> digest{};
  if (!SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data()))
    throw std::runtime_error("SHA-1 is not available");
  return digest;
}

std::string calendarSha1Hex(std::string_view text) { return lowerHex(calendarSha1(text)); }

// A first digest byte of 200 gives 200 % 12 + 1 = 9.
int64_t calendarDefaultColorKey(std::string_view text) { return calendarSha1(text)[0] % 12 + 1; }

}  // namespace quorvel
