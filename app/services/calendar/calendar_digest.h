#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The SHA-1 digest of the UTF-8 bytes of a text, raw and as lower-case hex.
std::array<unsigned char, 20> calendarSha1(std::string_view text);
std::string calendarSha1Hex(std::string_view text);

// A calendar's colour when it has none of its own: 1 to 12, from the digest of the text.
int64_t calendarDefaultColorKey(std::string_view text);

}  // namespace quorvel
