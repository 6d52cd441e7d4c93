#pragma once

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <typeinfo>

namespace quorvel {

// The embedder's error reporting: failures that the application catches and goes on from
// (start-up phases, sign-in seeding) are reported here with a context text.
struct ErrorReport {
  std::string context;
  std::string message;
};

using ErrorReportHandler = std::function<void(const ErrorReport&)>;

// The process-wide handler; empty means the default (a line on standard error). Tests set it to
// capture reports. Exported whatever the including library hides, so that the embedder, the
// application library and a test program share one handler.
[[gnu::visibility("default")]] inline ErrorReportHandler& errorReportHandler() {
  static ErrorReportHandler handler;
  return handler;
}

inline void reportError(std::string context, std::string message) {
  ErrorReport report{std::move(context), std::move(message)};
  if (const auto& handler = errorReportHandler()) {
    handler(report);
    return;
  }
  std::fprintf(stderr, "Quorvel: error %s: %s\n", report.context.c_str(), report.message.c_str());
}

// Reports the given exception (the current one when none is given).
inline void reportException(std::string context,
                            std::exception_ptr error = std::current_exception()) {
  std::string message = "unknown error";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // No text to show: at least the type, so the report says what failed.
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      int status = -1;
      char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      message += std::string(" (an exception of type ") +
                 (status == 0 && readable ? readable : type->name()) + ")";
      std::free(readable);
    }
  }
  reportError(std::move(context), std::move(message));
}

}  // namespace quorvel
