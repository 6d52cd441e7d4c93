#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// A random (version 4) UUID in lower-case canonical form, from OpenSSL's CSPRNG. Throws
// std::runtime_error when the generator cannot be seeded.
std::string newUuidV4();

// True for the canonical 8-4-4-4-12 hexadecimal form (either case, any version).
bool isUuid(std::string_view text);

}  // namespace quorvel
