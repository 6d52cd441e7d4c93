/*
 * Switches the C++ and C locales of the whole process together, and puts both back when a scope
 * ends.
 */
#include "tests/support/process_locale.h"

#include <stdexcept>

namespace quorvel::testing {

std::string useProcessLocale(const char* name) {
  std::locale cpp;
  try {
    cpp = std::locale(name);
  } catch (const std::runtime_error&) {
    return std::string("the locale ") + name +
           " is not installed here: scripts/deps generates it (locale -a lists what there is)";
  }
  std::locale::global(cpp);
  // std::locale::global sets the C locale only for named locales; say so plainly anyway.
  if (!std::setlocale(LC_ALL, name)) {
    return std::string("the C library cannot use the locale ") + name;
  }
  return {};
}

// Members are initialized in declaration order, so both old locales are saved before `problem_`
// makes the switch. The C name is copied because a later setlocale call may overwrite it.
ScopedProcessLocale::ScopedProcessLocale(const char* name)
    : previousC_(std::setlocale(LC_ALL, nullptr)), problem_(useProcessLocale(name)) {}

ScopedProcessLocale::~ScopedProcessLocale() {
  // This can change the C locale as well, so the saved C name is applied last.
  std::locale::global(previousCpp_);
  std::setlocale(LC_ALL, previousC_.c_str());
}

}  // namespace quorvel::testing
