/*
 * Writes bytes as hex text, either all of them in lower case or just those that percent encoding
 * may not leave plain. Both functions work byte by byte, so a UTF-8 character of two bytes becomes
 * two escapes.
 */
#include "app/common/text/byte_text.h"

namespace quorvel {

std::string lowerHex(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

std::string percentEncoded(std::string_view text, std::string_view plain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    // "%" itself is escaped as "%25" unless `plain` contains it.
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || plain.find(c) != std::string_view::npos;
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace quorvel
