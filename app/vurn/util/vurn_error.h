#pragma once

#include <stdexcept>
#include <string>

namespace quorvel::vurn {

// The box store's own failures. what() gives the text form "VurnError: <message>".
class VurnError : public std::runtime_error {
 public:
  explicit VurnError(std::string message)
      : std::runtime_error("VurnError: " + message), message_(std::move(message)) {}

  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Malformed text or numbers inside a stored value (bad UTF-8, a decimal text that is no integer).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reader's failure when a read reaches past its limit.
inline constexpr const char* kNotEnoughBytes = "Not enough bytes available.";

}  // namespace quorvel::vurn
