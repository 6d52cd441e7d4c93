#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// A random (version 4) UUID in lower-case canonical form, from the kernel's generator. Throws
// std::runtime_error when the system gives no random bytes.
std::string newUuidV4();

// True for the canonical 8-4-4-4-12 hexadecimal form (either case, any version).
bool isUuid(std::string_view text);

}  // namespace quorvel
