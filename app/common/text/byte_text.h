#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// Each byte as two lower-case hex digits (digests, as stored and compared).
std::string lowerHex(std::span<const unsigned char> bytes);

// Each byte of `text` as "%XX" (upper-case hex) but the ASCII letters, the digits and the
// characters of `plain`, which stay as they are. Each caller names its own plain set: the
// addresses and keys made with it depend on it.
std::string percentEncoded(std::string_view text, std::string_view plain);

}  // namespace quorvel
