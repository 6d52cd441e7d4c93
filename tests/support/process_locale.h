#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace quorvel::testing {

// A locale that writes a decimal comma and groups digits with "." ("1.234,5").
inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Puts the whole process, C (every category) and C++ global locale, on `name`, as a desktop
// session with LANG=<name> does. Empty when it took; otherwise why not and how to get it.
std::string useProcessLocale(const char* name);

// The process on `name` for one scope; the previous C and C++ locales come back at its end.
// Tests assert `problem()` is empty: a missing locale is a failure, never a skip.
class ScopedProcessLocale {
 public:
  explicit ScopedProcessLocale(const char* name = kCommaLocale);
  ~ScopedProcessLocale();
  ScopedProcessLocale(const ScopedProcessLocale&) = delete;
  ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;

  const std::string& problem() const { return problem_; }

 private:
  std::string previousC_;
  std::locale previousCpp_;
  std::string problem_;
};

}  // namespace quorvel::testing
