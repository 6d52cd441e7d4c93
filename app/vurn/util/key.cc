/*
 * Gives integer and string keys one shared order and a hash, leaving text to compareUtf16.
 */
#include "app/vurn/util/key.h"

#include "app/vurn/util/utf8.h"

namespace quorvel::vurn {

int Key::compareKeys(const Key& a, const Key& b) {
  if (a.isInt()) {
    if (!b.isInt()) return -1;
    const int64_t x = a.asInt();
    const int64_t y = b.asInt();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (b.isInt()) return 1;
  return compareUtf16(a.asString(), b.asString());
}

size_t Key::hash() const {
  // The XOR binds to the string branch alone; integer hashes pass through unchanged.
  return isInt() ? std::hash<int64_t>()(asInt()) : std::hash<std::string>()(asString()) ^ 0x9e37;
}

}  // namespace quorvel::vurn
