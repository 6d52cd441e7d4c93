#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/services/backend_api_service.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// What a module repository's tests stand on: a store and managed files ("support") of their own
// in a temporary folder, a fake backend and fake time. The fixture of a module makes its
// repository after SetUp() and lets it go before TearDown().
class ModuleStoreTest : public TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files = std::make_unique<ManagedFileService>(locations);
    store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((tempPath() / "vurn").string());
  }
  void TearDown() override {
    store.reset();
    TempDirTest::TearDown();
  }

  // A client on the fake backend.
  std::unique_ptr<BackendApiService> api() {
    return std::make_unique<BackendApiService>(backend.url(""));
  }
  std::filesystem::path supportPath(const std::string& stored) const {
    return tempPath() / "support" / stored;
  }
  // A managed file under the support directory; answers its stored path.
  std::string managedFile(const std::string& stored, const std::string& bytes) {
    writeFile(supportPath(stored), bytes);
    return stored;
  }
  bool managedFileExists(const std::string& stored) {
    return std::filesystem::exists(supportPath(stored));
  }

  ScopedFakeTime time;  // 2024-01-01T00:00Z
  FakeBackend backend;
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<vurn::VurnImpl> store;
};

}  // namespace quorvel::testing
