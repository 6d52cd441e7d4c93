#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/bootstrap/store_boxes.h"
#include "app/common/async/spawn.h"
#include "app/models/box_descriptor.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

class StoreBoxesTest : public TempDirTest {
 protected:
  std::string folder() const { return (tempPath() / "vurn").string(); }

  // The boxes whose lock files exist: the ones read and not let go.
  std::vector<std::string> locked() const {
    std::vector<std::string> names;
    for (const BoxDescriptor& box : storeBoxes()) {
      if (std::filesystem::exists(tempPath() / "vurn" / (std::string(box.name) + ".lock")))
        names.emplace_back(box.name);
    }
    return names;
  }

  static std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const BoxDescriptor& box : storeBoxes()) names.emplace_back(box.name);
    return names;
  }
};

// At exit the process waits for the reads, then tears down the statics they use: the wait must
// cover the job from the moment it is handed to the worker, not only a box being read.
TEST_F(StoreBoxesTest, WaitingForReadsCoversTheWholeJobFromItsHandOff) {
  vurn::VurnImpl store;
  initVurn(store, folder());
  TaskHandle<std::vector<std::string>> reading = launch(openStoreBoxesOnWorker(store));
  store.waitForReads();
  EXPECT_EQ(locked(), allNames());

  ASSERT_TRUE(runMainLoopUntil([&] { return reading.isDone(); }));
  EXPECT_THAT(reading.get(), ::testing::IsEmpty());
  for (const BoxDescriptor& box : storeBoxes()) EXPECT_TRUE(store.isBoxOpen(box.name)) << box.name;
}

// A store freed while its boxes are read (a test's, or a window's that closed at once) waits for
// the worker and is not touched after it: the boxes read let go of their files.
TEST_F(StoreBoxesTest, AStoreThatGoesWhileItsBoxesAreReadIsLeftAlone) {
  auto store = std::make_unique<vurn::VurnImpl>();
  initVurn(*store, folder());
  TaskHandle<std::vector<std::string>> reading = launch(openStoreBoxesOnWorker(*store));
  store.reset();
  ASSERT_TRUE(runMainLoopUntil([&] { return reading.isDone(); }));
  EXPECT_EQ(reading.get(), allNames());
  EXPECT_THAT(locked(), ::testing::IsEmpty());

  vurn::VurnImpl again;
  initVurn(again, folder());
  EXPECT_THAT(openStoreBoxes(again), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorvel::testing
