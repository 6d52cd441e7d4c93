/*
 * Checks that a shared library is loaded only when asked for, that its functions are bound by
 * name, and that the libraries an object file needs can be read from it. The first test watches
 * the process's real loader state before and after each step, so its order matters: the library
 * must not be loaded when it starts. The others cover names that cannot be loaded and files that
 * cannot be parsed.
 */
#include "toolkit/library_on_demand.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel::testing {
namespace {

// A library the test program does not link, so its load can be watched.
constexpr const char* kLibrary = "libsecret-1.so.0";

// RTLD_NOLOAD gives a handle only if the library is already in the process, and so never loads it.
// The handle counts as one more use, which dlclose gives back; the pointer returned is good only
// for comparing.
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
  // Starts out non-null, so the null seen below can only come from bind(), which clears a function
  // it does not find.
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

TEST(LibraryOnDemandTest, ReadsTheLibrariesAnObjectFileNeeds) {
  const std::vector<std::string> needed = neededLibraries("/proc/self/exe");
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libstdc++.so.6"), needed.end());
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());

  // Not an object file, cut short, missing: nothing, and nothing read out of bounds.
  const std::string text = ::testing::TempDir() + "not-an-object";
  std::ofstream(text) << "#!/bin/sh\n";
  const std::string cut = ::testing::TempDir() + "cut-object";
  {
    // The block closes both streams, so the 100 bytes are on disk before the file is read again.
    // They begin like a real object file and stop short.
    std::ifstream whole("/proc/self/exe", std::ios::binary);
    std::string head(100, '\0');
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(cut, std::ios::binary) << head;
  }
  for (const std::string& file : {text, cut, std::string("/no/such/file.so")}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(neededLibraries(file).empty());
  }
  std::remove(text.c_str());
  std::remove(cut.c_str());
}

}  // namespace
}  // namespace quorvel::testing
