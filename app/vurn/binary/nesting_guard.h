#pragma once

#include <string>

#include "app/vurn/binary/value.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {

// A value nested more than kMaxValueDepth levels deep.
class NestingError : public VurnError {
 public:
  NestingError()
      : VurnError("The value is nested more than " + std::to_string(kMaxValueDepth) +
                  " levels deep.") {}
};

// Counts one level of value nesting for as long as it lives; throws NestingError past the limit.
class NestingGuard {
 public:
  explicit NestingGuard(int& depth) : depth_(depth) {
    if (depth_ >= kMaxValueDepth) throw NestingError();
    ++depth_;
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace quorvel::vurn
