/*
 * Checks how a navigation request waits in the provider until a consumer takes it. A listener
 * counts the notifications that the open calls send, and the consume calls then hand the request
 * back once and clear it without notifying again. The fixture is built anew for each test, so the
 * count starts at zero.
 */
#include "app/providers/navigation_provider.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

class NavigationProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navigation_.addListener([this] { ++notifications_; });
  }
  NavigationProvider navigation_;
  int notifications_ = 0;
};

TEST_F(NavigationProviderTest, BlankIdChangesNothing) {
  // The id mixes a space, a tab and a no-break space, so the blank check has to cover more than
  // ASCII whitespace.
  navigation_.openItem(AppModule::notes, " \t\u00A0 ");
  navigation_.openItem(AppModule::notes, "");
  EXPECT_EQ(notifications_, 0);
  EXPECT_EQ(navigation_.consumePendingItem(), std::nullopt);
}

TEST_F(NavigationProviderTest, LaterItemReplacesEarlierAndIsTakenOnce) {
  navigation_.openItem(AppModule::tasks, "first");
  navigation_.openItem(AppModule::events, "  second \n");
  EXPECT_EQ(notifications_, 2);
  EXPECT_EQ(navigation_.consumePendingItem(), (AppItemRef{AppModule::events, "second"}));
  EXPECT_EQ(navigation_.consumePendingItem(), std::nullopt);
  EXPECT_EQ(notifications_, 2);
}

TEST_F(NavigationProviderTest, FlagsAreTakenOnce) {
  navigation_.openToday();
  navigation_.openCapture();
  EXPECT_EQ(notifications_, 2);
  EXPECT_TRUE(navigation_.consumePendingToday());
  EXPECT_FALSE(navigation_.consumePendingToday());
  EXPECT_TRUE(navigation_.consumePendingCapture());
  EXPECT_FALSE(navigation_.consumePendingCapture());
  // Opening today or capture leaves the module and search requests unset.
  EXPECT_EQ(navigation_.consumePendingModule(), std::nullopt);
  EXPECT_FALSE(navigation_.consumePendingSearch());
  EXPECT_EQ(notifications_, 2);
}

}  // namespace
}  // namespace quorvel::testing
