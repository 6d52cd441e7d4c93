// The cryptography library costs a start a few milliseconds to map and relocate, and a start
// hashes nothing. libapp.so therefore defines the functions it calls itself and loads the
// library on the first call (as curl_on_demand.cc does); --as-needed then leaves it out of
// libapp.so's needs. Test programs link it directly.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "app/functions_on_demand.h"

namespace {

// The wrappers below call through this table. Each member takes its type from the header's own
// declaration, so a pointer cannot differ in signature from the function it stands for. Adding a
// function needs a member here, an entry in the bind list and a wrapper.
struct Crypto {
  decltype(&::RAND_bytes) RAND_bytes;
  decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
  decltype(&::EVP_sha1) EVP_sha1;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::EVP_Digest) EVP_Digest;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC;
  decltype(&::SHA1) SHA1;
  decltype(&::SHA256) SHA256;
};

// Gives the filled table, or null when it could not be bound. Both statics are initialised once,
// under the language's guard against concurrent first calls; an empty table is kept too, so later
// calls get null without another attempt.
const Crypto* functions() {
  // Declared before the table, whose initialiser uses it.
  static quorvel::LibraryOnDemand library("libcrypto.so.3");
  static const std::optional<Crypto> table = quorvel::bindOnDemand<Crypto>(
      library, "the cryptography library", [](quorvel::LibraryOnDemand& l, Crypto& f) {
        return l.bind(QUORVEL_NAMED(f, RAND_bytes), QUORVEL_NAMED(f, CRYPTO_memcmp),
                      QUORVEL_NAMED(f, EVP_sha1), QUORVEL_NAMED(f, EVP_sha256),
                      QUORVEL_NAMED(f, EVP_Digest), QUORVEL_NAMED(f, EVP_MD_CTX_new),
                      QUORVEL_NAMED(f, EVP_MD_CTX_free), QUORVEL_NAMED(f, EVP_DigestInit_ex),
                      QUORVEL_NAMED(f, EVP_DigestUpdate), QUORVEL_NAMED(f, EVP_DigestFinal_ex),
                      QUORVEL_NAMED(f, PKCS5_PBKDF2_HMAC), QUORVEL_NAMED(f, SHA1),
                      QUORVEL_NAMED(f, SHA256));
      });
  // Points into static storage, so a wrapper may use the result without owning or copying it.
  return table ? &*table : nullptr;
}

}  // namespace

extern "C" {

// The parentheses round the name keep a function-like macro of that name from expanding here. The
// call must go through the table: the plain name would be this function again. Without the library
// the result is 0, not the 1 of success, and the buffer is left unwritten.
int(RAND_bytes)(unsigned char* buffer, int size) {
  const Crypto* f = functions();
  return f ? f->RAND_bytes(buffer, size) : 0;
}

// Unequal without the library: nothing compares equal that was not compared.
int(CRYPTO_memcmp)(const void* a, const void* b, size_t size) {
  const Crypto* f = functions();
  return f ? f->CRYPTO_memcmp(a, b, size) : 1;
}

// Null without the library, so a caller must check before using it as a digest type.
const EVP_MD*(EVP_sha1)(void) {
  const Crypto* f = functions();
  return f ? f->EVP_sha1() : nullptr;
}

const EVP_MD*(EVP_sha256)(void) {
  const Crypto* f = functions();
  return f ? f->EVP_sha256() : nullptr;
}

// On 0 neither the digest nor its length has been written.
int(EVP_Digest)(const void* data, size_t size, unsigned char* digest, unsigned int* length,
                const EVP_MD* type, ENGINE* engine) {
  const Crypto* f = functions();
  return f ? f->EVP_Digest(data, size, digest, length, type, engine) : 0;
}

// Null is also what a failed allocation gives, so one check covers both.
EVP_MD_CTX*(EVP_MD_CTX_new)(void) {
  const Crypto* f = functions();
  return f ? f->EVP_MD_CTX_new() : nullptr;
}

// Without the library there is nothing to free, as EVP_MD_CTX_new gave null.
void(EVP_MD_CTX_free)(EVP_MD_CTX* context) {
  if (const Crypto* f = functions()) f->EVP_MD_CTX_free(context);
}

int(EVP_DigestInit_ex)(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
  const Crypto* f = functions();
  return f ? f->EVP_DigestInit_ex(context, type, engine) : 0;
}

int(EVP_DigestUpdate)(EVP_MD_CTX* context, const void* data, size_t size) {
  const Crypto* f = functions();
  return f ? f->EVP_DigestUpdate(context, data, size) : 0;
}

// 0 without the library, with digest and length untouched.
int(EVP_DigestFinal_ex)(EVP_MD_CTX* context, unsigned char* digest, unsigned int* length) {
  const Crypto* f = functions();
  return f ? f->EVP_DigestFinal_ex(context, digest, length) : 0;
}

// A result of 0 leaves the key buffer as it was; it must not be used as a key.
int(PKCS5_PBKDF2_HMAC)(const char* password, int passwordLength, const unsigned char* salt,
                       int saltLength, int iterations, const EVP_MD* digest, int keyLength,
                       unsigned char* key) {
  const Crypto* f = functions();
  return f ? f->PKCS5_PBKDF2_HMAC(password, passwordLength, salt, saltLength, iterations, digest,
                                  keyLength, key)
           : 0;
}

// Null means that the digest buffer was not filled, so the return value matters even to a caller
// that passes its own buffer.
unsigned char*(SHA1)(const unsigned char* data, size_t size, unsigned char* digest) {
  const Crypto* f = functions();
  return f ? f->SHA1(data, size, digest) : nullptr;
}

unsigned char*(SHA256)(const unsigned char* data, size_t size, unsigned char* digest) {
  const Crypto* f = functions();
  return f ? f->SHA256(data, size, digest) : nullptr;
}

}  // extern "C"
