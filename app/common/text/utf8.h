#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point at `at` and moves past it. An ill-formed sequence reads as U+FFFD and
// moves past its maximal ill-formed part (one replacement per part, as Unicode recommends).
char32_t nextCodePoint(std::string_view text, size_t& at);
void appendUtf8(std::string& out, char32_t codePoint);

bool isValidUtf8(std::string_view text);
// `text` with every ill-formed part replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

}  // namespace quorvel
