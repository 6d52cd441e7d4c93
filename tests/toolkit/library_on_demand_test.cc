#include "toolkit/library_on_demand.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// A library the test program does not link, so its load can be watched.
constexpr const char* kLibrary = "libsecret-1.so.0";

void* loaded(const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle;
}

TEST(LibraryOnDemandTest, LoadsOnceInTheBackgroundOrOnFirstUseAndFindsItsFunctions) {
  ASSERT_EQ(loaded(kLibrary), nullptr);
  LibraryOnDemand library(kLibrary);
  EXPECT_EQ(loaded(kLibrary), nullptr);
  library.loadInBackground();
  library.loadInBackground();
  void* handle = library.handle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(loaded(kLibrary), handle);
  EXPECT_EQ(library.handle(), handle);
  EXPECT_EQ(library.failure(), "");

  void (*freePassword)(char*) = nullptr;
  EXPECT_TRUE(library.bind(freePassword, "secret_password_free"));
  EXPECT_NE(freePassword, nullptr);
  int (*missing)() = [] { return 0; };
  EXPECT_FALSE(library.bind(freePassword, "secret_password_free", missing,
                            "quorvel_no_such_function"));
  EXPECT_EQ(missing, nullptr);
}

TEST(LibraryOnDemandTest, AMissingLibraryGivesNoHandleNorFunctionsAndSaysWhy) {
  for (const char* file : {"libquorvel-no-such-library.so.0", ""}) {
    SCOPED_TRACE(file);
    LibraryOnDemand library(file);
    library.loadInBackground();
    EXPECT_EQ(library.handle(), nullptr);
    EXPECT_FALSE(library.failure().empty());
    void (*function)() = nullptr;
    EXPECT_FALSE(library.bind(function, "anything"));
  }
}

}  // namespace
}  // namespace quorvel::testing
