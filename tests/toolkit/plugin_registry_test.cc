#include <gtest/gtest.h>

#include "toolkit/error_reporting.h"
#include "toolkit/facades/secure_storage_facade.h"
#include "toolkit/facades/window_manager_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

struct FakeFacade {
  static constexpr const char* kName = "window_manager";
  int id = 0;
};

struct OtherFacade {
  static constexpr const char* kName = "display";
};

TEST(PluginRegistryTest, FindsFacadesByNameAndReportsMissingOnesAsNull) {
  PluginRegistry registry;
  EXPECT_EQ(registry.find<FakeFacade>(), nullptr);
  registry.add(std::make_shared<FakeFacade>(FakeFacade{1}));
  ASSERT_NE(registry.find<FakeFacade>(), nullptr);
  EXPECT_EQ(registry.find<FakeFacade>()->id, 1);
  EXPECT_EQ(registry.find<OtherFacade>(), nullptr);
  EXPECT_EQ(registry.find<SecureStorageFacade>(), nullptr);

  // A later registration replaces the earlier one; removing leaves the facade missing.
  registry.add(std::make_shared<FakeFacade>(FakeFacade{2}));
  EXPECT_EQ(registry.find<FakeFacade>()->id, 2);
  registry.remove<FakeFacade>();
  EXPECT_EQ(registry.find<FakeFacade>(), nullptr);
}

TEST(PluginRegistryTest, APluginOpenedOnTheFirstLookupOpensOnceFoundOrNot) {
  PluginRegistry registry;
  int opened = 0;
  registry.addOnFirstLookup(FakeFacade::kName, [&] {
    ++opened;
    registry.add(std::make_shared<FakeFacade>(FakeFacade{3}));
  });
  int otherOpened = 0;
  // A plugin that does not load registers nothing: its facade stays missing.
  registry.addOnFirstLookup(OtherFacade::kName, [&] { ++otherOpened; });
  EXPECT_EQ(opened, 0);

  ASSERT_NE(registry.find<FakeFacade>(), nullptr);
  EXPECT_EQ(registry.find<FakeFacade>()->id, 3);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(registry.find<OtherFacade>(), nullptr);
  EXPECT_EQ(registry.find<OtherFacade>(), nullptr);
  EXPECT_EQ(otherOpened, 1);

  // A facade added before the first lookup (a test's fake) is found without opening the plugin;
  // removing it drops the plugin too.
  PluginRegistry faked;
  faked.addOnFirstLookup(FakeFacade::kName, [&] { ++opened; });
  faked.add(std::make_shared<FakeFacade>(FakeFacade{4}));
  EXPECT_EQ(faked.find<FakeFacade>()->id, 4);
  faked.remove<FakeFacade>();
  EXPECT_EQ(faked.find<FakeFacade>(), nullptr);
  EXPECT_EQ(opened, 1);
}

TEST(ErrorReportingTest, ReportsContextAndMessageToTheInstalledHandler) {
  std::vector<ErrorReport> reports;
  errorReportHandler() = [&](const ErrorReport& report) { reports.push_back(report); };
  reportError("during application startup", "disk full");
  try {
    throw std::runtime_error("bad frame");
  } catch (...) {
    reportException("while opening local data");
  }
  reportException("while removing local data", std::make_exception_ptr(42));
  errorReportHandler() = nullptr;

  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].context, "during application startup");
  EXPECT_EQ(reports[0].message, "disk full");
  EXPECT_EQ(reports[1].message, "bad frame");
  // Without a text, the report still names what was thrown.
  EXPECT_EQ(reports[2].message, "unknown error (an exception of type int)");
}

}  // namespace
}  // namespace quorvel::testing
