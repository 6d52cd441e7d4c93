#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Standard base64 (RFC 4648) with padding, no line breaks.
std::string encodeBase64(const uint8_t* bytes, size_t size);
// None for characters outside the standard alphabet, or missing or misplaced padding.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace quorvel
