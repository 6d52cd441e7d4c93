#include "app/services/calendar/calendar_digest.h"

#include <openssl/sha.h>

#include <stdexcept>

namespace quorvel {

std::array<unsigned char, 20> calendarSha1(std::string_view text) {
  std::array<unsigned char, 20> digest{};
  if (!SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data()))
    throw std::runtime_error("SHA-1 is not available");
  return digest;
}

std::string calendarSha1Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(40);
  for (unsigned char byte : calendarSha1(text)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

int64_t calendarDefaultColorKey(std::string_view text) { return calendarSha1(text)[0] % 12 + 1; }

}  // namespace quorvel
