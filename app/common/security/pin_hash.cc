#include "app/common/security/pin_hash.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include <stdexcept>

#include "app/common/async/worker.h"
#include "app/common/text/base64.h"

namespace quorvel {

namespace {

// Only the canonical form: a text that decodes but encodes back differently is refused.
std::vector<uint8_t> strictBase64(std::string_view text, size_t bytes, const char* what) {
  auto decoded = decodeBase64(text);
  if (!decoded || decoded->size() != bytes || encodeBase64(decoded->data(), decoded->size()) != text)
    throw PinHashError(std::string("not a valid ") + what);
  return *decoded;
}

}  // namespace

Task<std::string> PinHash::derive(std::string pin, std::string salt, int iterations) {
  // Checked here, so a bad salt fails without a trip to the worker.
  strictBase64(salt, kSaltBytes, "PIN salt");
  // Named: a lambda that is a temporary of a co_await expression is destroyed twice by GCC 12.
  auto work = [pin = std::move(pin), salt = std::move(salt), iterations]() mutable {
    std::string derived = deriveSync(pin, salt, iterations);
    explicit_bzero(pin.data(), pin.size());
    return derived;
  };
  std::string key = co_await runOnWorker(std::move(work));
  co_return key;
}

std::string PinHash::deriveSync(std::string_view pin, std::string_view salt, int iterations) {
  auto key = pbkdf2(iterations, pin, strictBase64(salt, kSaltBytes, "PIN salt"));
  std::string text = encodeBase64(key.data(), key.size());
  explicit_bzero(key.data(), key.size());
  return text;
}

std::vector<uint8_t> PinHash::pbkdf2(int iterations, std::string_view password,
                                     const std::vector<uint8_t>& salt, size_t keyBytes) {
  if (iterations < 1) throw PinHashError("the iteration count must be positive");
  std::vector<uint8_t> key(keyBytes);
  // OpenSSL prepares the HMAC key schedule once and reuses it for every round.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(key.size()), key.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return key;
}

bool PinHash::matches(std::string_view stored, std::string_view derived) {
  if (stored.size() != derived.size()) return false;
  return CRYPTO_memcmp(stored.data(), derived.data(), stored.size()) == 0;
}

std::string PinHash::newSalt() {
  uint8_t bytes[kSaltBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random bytes");
  return encodeBase64(bytes, sizeof bytes);
}

}  // namespace quorvel
