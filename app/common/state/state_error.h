#pragma once

#include <stdexcept>

namespace quorvel {

// An operation refused in the current state (a duplicate name, an empty name): the message is
// English for logs; screens show their own localized text.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvel
