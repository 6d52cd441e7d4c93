#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Keys keep their insertion order: request bodies and export files list keys in a fixed order.
using OrderedJson = nlohmann::ordered_json;

// Never throws on ill-formed UTF-8 in strings or keys: such bytes are written as U+FFFD.
// `indent` < 0 writes compactly.
std::string dumpJson(const OrderedJson& value, int indent = -1);
std::string dumpJson(const nlohmann::json& value, int indent = -1);

// Deeper nesting is refused: copying or comparing a value recurses once per level, so a hostile
// reply nested a few hundred thousand levels deep would overflow the stack.
inline constexpr size_t kMaxJsonDepth = 256;

// Empty for text that is not one complete JSON value, or that nests arrays and objects deeper
// than kMaxJsonDepth (no exception).
std::optional<OrderedJson> tryParseJson(std::string_view text);

}  // namespace quorvel
