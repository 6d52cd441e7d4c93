#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/common/json.h"

namespace quorvel {

// The one failure of backend calls: a stable key that screens translate, the status of a refused
// request and its decoded reply. Texts never hold tokens or addresses.
class CommonRepositoryException : public std::exception {
 public:
  explicit CommonRepositoryException(std::string message, std::optional<std::string> key = {},
                                     std::optional<int> statusCode = {},
                                     std::optional<OrderedJson> body = {})
      : message_(std::move(message)),
        key_(std::move(key)),
        statusCode_(statusCode),
        body_(std::move(body)) {}

  // A failure of the backend client: the key is also the message.
  static CommonRepositoryException withKey(const std::string& key,
                                           std::optional<int> statusCode = {},
                                           std::optional<OrderedJson> body = {}) {
    return CommonRepositoryException(key, key, statusCode, std::move(body));
  }

  const std::string& message() const { return message_; }
  const std::optional<std::string>& key() const { return key_; }
  const std::optional<int>& statusCode() const { return statusCode_; }
  const std::optional<OrderedJson>& body() const { return body_; }
  // The key, or the message when there is none.
  const std::string& keyOrMessage() const { return key_ ? *key_ : message_; }

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::optional<std::string> key_;
  std::optional<int> statusCode_;
  std::optional<OrderedJson> body_;
};

}  // namespace quorvel
