#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"

namespace quorvel {

// A salt or a stored key that is not canonical base64 of the right length.
class PinHashError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The app lock's PIN key: PBKDF2-HMAC-SHA256 (RFC 8018) over the PIN's UTF-8 bytes with a random
// 16-byte salt, 32 bytes of key. Salts and keys travel as standard base64 with padding.
class PinHash {
 public:
  static constexpr int kDefaultIterations = 100'000;
  static constexpr size_t kSaltBytes = 16;
  static constexpr size_t kKeyBytes = 32;

  // On a worker thread; resumes on the caller's main context. Throws PinHashError for a salt that
  // is not strict base64 of 16 bytes, or a count below 1.
  static Task<std::string> derive(std::string pin, std::string salt,
                                  int iterations = kDefaultIterations);
  // The same on the calling thread.
  static std::string deriveSync(std::string_view pin, std::string_view salt, int iterations);
  static std::vector<uint8_t> pbkdf2(int iterations, std::string_view password,
                                     const std::vector<uint8_t>& salt, size_t keyBytes = kKeyBytes);
  // Constant time for texts of equal length.
  static bool matches(std::string_view stored, std::string_view derived);
  // 16 bytes from the system's CSPRNG, base64 (24 characters).
  static std::string newSalt();
};

}  // namespace quorvel
