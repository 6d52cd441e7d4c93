/*
 * Checks the window manager plugin on a real GTK window, comparing what the facade reports with
 * what GTK itself holds. The fixture registers the plugin and collects the reported events in
 * order. What the display has to carry out, such as mapping and moving, arrives later, so those
 * tests turn the loop until the state holds; title, decorations and destroy() are checked at once.
 * Tests that destroy the window clear the fixture's pointer to it, which would otherwise dangle.
 */
#include <gmock/gmock.h>

#include <vector>

#include "plugins/window_manager/window_manager_plugin.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/window_manager_facade.h"

namespace quorvel::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class WindowManagerPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    windows_ = registerPlugin<WindowManagerFacade>(registerWindowManagerPlugin);
    ASSERT_NE(windows_, nullptr);
    windows_->setEventListener([this](WindowEvent event) { events_.push_back(event); });
  }

  void TearDown() override {
    windows_.reset();
    PluginTest::TearDown();
  }

  std::shared_ptr<WindowManagerFacade> windows_;
  std::vector<WindowEvent> events_;
};

TEST_F(WindowManagerPluginTest, ShowHideAndVisibility) {
  EXPECT_FALSE(windows_->isVisible());
  windows_->show();
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  EXPECT_TRUE(windows_->isVisible());
  windows_->hide();
  EXPECT_FALSE(windows_->isVisible());
  EXPECT_FALSE(windows_->isMaximized());
  EXPECT_FALSE(windows_->isMinimized());
  EXPECT_FALSE(windows_->isFullScreen());
}

TEST_F(WindowManagerPluginTest, PresentBringsAHiddenWindowBackWithTheActivationToken) {
  ASSERT_TRUE(showWindow());
  windows_->hide();
  ASSERT_FALSE(windows_->isVisible());
  windows_->present("activation-1");
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  EXPECT_TRUE(windows_->isVisible());
  windows_->present("");  // no token: shown as it is
  EXPECT_TRUE(windows_->isVisible());
}

TEST_F(WindowManagerPluginTest, BoundsAreSetAndReadBackWithinTheMinimumSize) {
  ASSERT_TRUE(showWindow());
  windows_->setBounds({40, 60, 640, 480});
  // A move and resize is a request that the display applies later, so the bounds are polled
  // instead of read once.
  ASSERT_TRUE(waitUntil([&] {
    return windows_->bounds() == WindowBounds{40, 60, 640, 480};
  })) << windows_->bounds().width
      << "x" << windows_->bounds().height;
  EXPECT_THAT(events_, Contains(WindowEvent::kMove));
  EXPECT_THAT(events_, Contains(WindowEvent::kResize));

  windows_->setMinimumSize(500, 400);
  windows_->setBounds({40, 60, 200, 100});
  // The minimum wins over the request: 200x100 is asked for and 500x400 results, while the
  // position stays 40,60.
  ASSERT_TRUE(waitUntil([&] {
    return windows_->bounds() == WindowBounds{40, 60, 500, 400};
  })) << windows_->bounds().width
      << "x" << windows_->bounds().height;
}

TEST_F(WindowManagerPluginTest, PreventedCloseOnlyReportsTheRequest) {
  ASSERT_TRUE(showWindow());
  GtkWindow* window = window_;
  // GObject sets the local pointer to null when the window is destroyed, so it can be compared
  // without touching a freed widget.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));

  windows_->setPreventClose(true);
  EXPECT_TRUE(windows_->isPreventClose());
  windows_->close();
  ASSERT_TRUE(waitUntil([&] { return !events_.empty() && events_.back() == WindowEvent::kClose; }));
  // Runs what is still queued, so a destruction that came after the event would be seen by the
  // next check.
  pumpEvents();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(windows_->isVisible());

  windows_->setPreventClose(false);
  windows_->close();
  ASSERT_TRUE(waitUntil([&] { return window == nullptr; }));
  window_ = nullptr;
  EXPECT_FALSE(windows_->isVisible());
}

TEST_F(WindowManagerPluginTest, DestroyIgnoresPreventClose) {
  windows_->setPreventClose(true);
  GtkWindow* window = window_;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  windows_->destroy();
  window_ = nullptr;
  // No waiting here: destroy() ends the window before it returns, and unlike close() it reports no
  // request.
  EXPECT_EQ(window, nullptr);
  EXPECT_THAT(events_, ::testing::Not(Contains(WindowEvent::kClose)));
}

TEST_F(WindowManagerPluginTest, TitleAndHiddenTitleBarWithAHeaderBar) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_widget_show(bar);
  // GTK wants a custom title bar set before the window is realized, so this precedes any show.
  gtk_window_set_titlebar(window_, bar);

  windows_->setTitle("Quorvel — Notes");
  EXPECT_EQ(windows_->title(), "Quorvel — Notes");
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), "Quorvel — Notes");

  windows_->setTitleBarStyle(TitleBarStyle::kHidden);
  // With a header bar the hidden style hides that widget; without one, as in the next test, it
  // takes the decorations away.
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  windows_->setTitleBarStyle(TitleBarStyle::kNormal);
  EXPECT_TRUE(gtk_widget_get_visible(bar));
}

TEST_F(WindowManagerPluginTest, HiddenTitleBarWithoutAHeaderBarDropsTheDecorations) {
  windows_->setTitle("Quorvel");
  EXPECT_EQ(windows_->title(), "Quorvel");
  windows_->setTitleBarStyle(TitleBarStyle::kHidden);
  EXPECT_FALSE(gtk_window_get_decorated(window_));
  windows_->setTitleBarStyle(TitleBarStyle::kNormal);
  EXPECT_TRUE(gtk_window_get_decorated(window_));
}

}  // namespace
}  // namespace quorvel::testing
