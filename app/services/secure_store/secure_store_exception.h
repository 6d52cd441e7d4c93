#pragma once

#include <exception>
#include <string>
#include <utility>

namespace quorvel {

// A secret that exists but could not be read: the secret service failed and this process holds no
// copy of its own.
class SecureStoreException : public std::exception {
 public:
  explicit SecureStoreException(std::string key)
      : key_(std::move(key)), text_("SecureStoreException: could not read \"" + key_ + "\"") {}

  const std::string& key() const { return key_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string key_;
  std::string text_;
};

}  // namespace quorvel
