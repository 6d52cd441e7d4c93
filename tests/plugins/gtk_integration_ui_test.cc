/*
 * Checks that the GTK integration plugin hands the view's entry arguments and the addresses opened
 * through the default GApplication to the launch facade. The fixture emits the open signal itself,
 * so the application is never run, and the handler's calls are collected in a list.
 */
#include <gmock/gmock.h>

#include "plugins/gtk_integration/gtk_integration_plugin.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/launch_facade.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

class GtkIntegrationPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    app_ = g_application_new("app.quorvel.test", G_APPLICATION_HANDLES_OPEN);
    // Has to happen before the plugin is registered, because registerPlugin hands it no
    // application.
    g_application_set_default(app_);
  }
  void TearDown() override {
    g_application_set_default(nullptr);
    PluginTest::TearDown();
    // Released last, so the application outlives the window and the view in it.
    g_object_unref(app_);
  }

  void open(std::initializer_list<const char*> uris) {
    std::vector<GFile*> files;
    for (const char* uri : uris) files.push_back(g_file_new_for_uri(uri));
    // The files are needed only during the emission, which is synchronous, so they are released
    // right after it.
    g_signal_emit_by_name(app_, "open", files.data(), static_cast<int>(files.size()), "");
    for (GFile* file : files) g_object_unref(file);
  }

  GApplication* app_ = nullptr;
};

TEST_F(GtkIntegrationPluginTest, HandsOverTheCommandLineAndOpenedAddresses) {
  auto launch = registerPlugin<LaunchFacade>(registerGtkIntegrationPlugin);
  ASSERT_NE(launch, nullptr);
  EXPECT_THAT(launch->arguments(), ElementsAre("one", "two words"));

  // Addresses that arrive before anyone listens are replayed once, to the first handler.
  open({"quorvel://task/1", "quorvel://note/2"});
  std::vector<std::vector<std::string>> received;
  launch->setOpenUrisHandler(
      [&](const std::vector<std::string>& uris) { received.push_back(uris); });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_THAT(received[0], ElementsAre("quorvel://task/1", "quorvel://note/2"));

  launch->setOpenUrisHandler(
      [&](const std::vector<std::string>& uris) { received.push_back(uris); });
  EXPECT_EQ(received.size(), 1u);
  open({"quorvel://event/3"});
  // The second handler replaced the first: if both were still called there would be three entries.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_THAT(received[1], ElementsAre("quorvel://event/3"));
}

}  // namespace
}  // namespace quorvel::testing
