// Linked into every test program: with QUORVEL_TEST_LOCALE set (ctest does so for the second run
// of the machine-text writers and readers), the whole process runs on that locale, set after the
// test main has set up (GTK's own start-up sets the C locale from the environment).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/process_locale.h"

namespace quorvel::testing {
namespace {

class ProcessLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("QUORVEL_TEST_LOCALE");
    if (!name || !*name) return;
    const std::string problem = useProcessLocale(name);
    if (problem.empty()) return;
    std::fprintf(stderr, "QUORVEL_TEST_LOCALE=%s: %s\n", name, problem.c_str());
    std::exit(EXIT_FAILURE);
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessLocaleEnvironment);

}  // namespace
}  // namespace quorvel::testing
