/*
 * Checks when a toolkit view reports its first frame and in which order it runs the callbacks that
 * hang on it. The fixture puts a view without content into a window it leaves hidden; each test
 * then sets content, shows the window or does both, and waits on counters kept by the paint
 * function and the "first-frame" handler. Post-frame callbacks follow a frame, after-start ones
 * wait for an explicit call, and closing and shutdown ones run as the window is destroyed.
 */
#include <gmock/gmock.h>

#include "tests/support/ui/ui_fixture.h"
#include "toolkit/error_reporting.h"
#include "toolkit/plugin_registrar.h"
#include "toolkit/toolkit_view.h"

namespace quorvel::testing {
namespace {

// What the paint function saw. firstTarget starts as a kind of surface that the test does not
// expect, so a paint that never happened cannot pass for the right one.
struct PaintLog {
  int paints = 0;
  cairo_surface_type_t firstTarget = CAIRO_SURFACE_TYPE_IMAGE;
};

void paintCounting(cairo_t* cr, int, int, void* data) {
  auto* log = static_cast<PaintLog*>(data);
  // The count is compared before it is raised, so only the first paint records its target; later
  // ones on the real window leave it alone.
  if (log->paints++ == 0) log->firstTarget = cairo_surface_get_type(cairo_get_target(cr));
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
}

class ToolkitViewTest : public UiTest {
 protected:
  // The window is created but not shown, so each test decides whether the content is set before or
  // after that.
  void SetUp() override {
    UiTest::SetUp();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 320, 240);
    auto project = std::make_shared<ToolkitProject>();
    // No application library: these tests hand the view its content directly.
    project->setAppLibraryPath("");
    view_ = toolkit_view_new(project);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    // The handler notes the state at the moment of the signal, since by the time a test looks the
    // window may have been mapped. The plus sign turns the lambda into the plain function pointer
    // that G_CALLBACK needs.
    g_signal_connect(view_, "first-frame", G_CALLBACK(+[](ToolkitView*, gpointer data) {
                       auto* self = static_cast<ToolkitViewTest*>(data);
                       ++self->firstFrames_;
                       self->mappedAtFirstFrame_ = gtk_widget_get_mapped(GTK_WIDGET(self->window_));
                       self->contentInViewAtFirstFrame_ = gtk_widget_is_ancestor(
                           toolkit_view_get_content(self->view_), GTK_WIDGET(self->view_));
                     }),
                     this);
  }

  void TearDown() override {
    // Destroying the window takes the view with it. window_ must be a live window here, so a test
    // that destroys it has to put another in its place.
    gtk_widget_destroy(GTK_WIDGET(window_));
    UiTest::TearDown();
  }

  GtkWindow* window_ = nullptr;
  ToolkitView* view_ = nullptr;
  int firstFrames_ = 0;
  // Starts as the opposite of what the hidden-window test expects, so that only the handler can
  // make that test pass.
  bool mappedAtFirstFrame_ = true;
  bool contentInViewAtFirstFrame_ = false;
};

TEST_F(ToolkitViewTest, FirstFrameComesFromTheContentDrawnWhileTheWindowIsHidden) {
  PaintLog log;
  pumpEvents();
  EXPECT_EQ(firstFrames_, 0) << "no content, no frame";
  toolkit_view_set_content(view_, toolkit_paint_area_new(paintCounting, &log));
  ASSERT_TRUE(waitUntil([&] { return firstFrames_ == 1; }));
  EXPECT_GE(log.paints, 1);
  // Unseen, so drawn into a recording rather than into pictures on the display server.
  EXPECT_EQ(log.firstTarget, CAIRO_SURFACE_TYPE_RECORDING);
  EXPECT_FALSE(mappedAtFirstFrame_);
  EXPECT_TRUE(contentInViewAtFirstFrame_);
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window_)));

  // Shown afterwards, the window draws the content again; no second first frame.
  gtk_widget_show(GTK_WIDGET(window_));
  // Counted after the show call, so the wait below needs a paint that comes later than it.
  const int before = log.paints;
  ASSERT_TRUE(waitUntil([&] { return log.paints > before; }));
  pumpEvents();
  EXPECT_EQ(firstFrames_, 1);
}

TEST_F(ToolkitViewTest, ContentSetIntoAShownWindowReportsItsFirstFrameOnce) {
  gtk_widget_show(GTK_WIDGET(window_));
  PaintLog log;
  toolkit_view_set_content(view_, toolkit_paint_area_new(paintCounting, &log));
  ASSERT_TRUE(waitUntil([&] { return firstFrames_ == 1; }));
  EXPECT_TRUE(mappedAtFirstFrame_);

  // The new content has a log of its own: its first paint proves that it was drawn, while
  // firstFrames_ has to stay at 1 for the view as a whole.
  PaintLog replaced;
  toolkit_view_set_content(view_, toolkit_paint_area_new(paintCounting, &replaced));
  ASSERT_TRUE(waitUntil([&] { return replaced.paints > 0; }));
  pumpEvents();
  EXPECT_EQ(firstFrames_, 1);
}

TEST_F(ToolkitViewTest, TabMovesTheFocusFromTheViewIntoItsContent) {
  gtk_widget_show(GTK_WIDGET(window_));
  // The view itself must hold the focus before the content arrives, as otherwise the null focus
  // checked further down would say nothing.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  ASSERT_EQ(gtk_window_get_focus(window_), GTK_WIDGET(view_));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* first = gtk_button_new_with_label("first");
  GtkWidget* second = gtk_button_new_with_label("second");
  gtk_container_add(GTK_CONTAINER(box), first);
  gtk_container_add(GTK_CONTAINER(box), second);
  gtk_widget_show_all(box);
  toolkit_view_set_content(view_, box);
  ASSERT_TRUE(waitUntil([&] { return firstFrames_ == 1; }));
  // Let go with the content shown: taking the focus off the view later would restyle all of it.
  EXPECT_EQ(gtk_window_get_focus(window_), nullptr);

  // Further presses along the content need an active window, which this display without a window
  // manager never gives; the events journey walks them with the real keyboard.
  gtk_widget_child_focus(GTK_WIDGET(window_), GTK_DIR_TAB_FORWARD);
  EXPECT_EQ(gtk_window_get_focus(window_), first);
  (void)second;
}

TEST_F(ToolkitViewTest, PostFrameCallbacksRunOnceAfterTheNextFrame) {
  std::vector<std::string> calls;
  // Added before there is any content, the callback has no frame to follow and must stay queued
  // until the first one.
  toolkit_view_add_post_frame_callback(view_, [&] { calls.push_back("before first"); });
  pumpEvents();
  EXPECT_TRUE(calls.empty()) << "waits for the first frame";

  PaintLog log;
  toolkit_view_set_content(view_, toolkit_paint_area_new(paintCounting, &log));
  ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(firstFrames_, 1);

  gtk_widget_show(GTK_WIDGET(window_));
  // The second paint is the shown window's. Once the events are handled, the test asks for no
  // further drawing, so the callbacks added next must get their turn without help.
  ASSERT_TRUE(waitUntil([&] { return log.paints >= 2; }));
  pumpEvents();
  std::vector<ErrorReport> reports;
  errorReportHandler() = [&](const ErrorReport& report) { reports.push_back(report); };
  // Records its call before it throws. The exception has to end as one report and must not keep
  // the callback queued after it from running.
  toolkit_view_add_post_frame_callback(view_, [&] {
    calls.push_back("after shown");
    throw std::runtime_error("callback failed");
  });
  toolkit_view_add_post_frame_callback(view_, [&] { calls.push_back("second"); });
  ASSERT_TRUE(waitUntil([&] { return calls.size() == 3; }));
  pumpEvents();
  // The handler refers to the local `reports`, so it is taken out before that goes.
  errorReportHandler() = nullptr;
  EXPECT_THAT(calls, ::testing::ElementsAre("before first", "after shown", "second"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "callback failed");
}

TEST_F(ToolkitViewTest, AfterStartCallbacksWaitPastTheFirstFrameUntilTheStartIsOver) {
  std::vector<std::string> calls;
  toolkit_view_add_after_start_callback(view_, [&] { calls.push_back("deferred"); });
  PaintLog log;
  toolkit_view_set_content(view_, toolkit_paint_area_new(paintCounting, &log));
  ASSERT_TRUE(waitUntil([&] { return firstFrames_ == 1; }));
  pumpEvents();
  EXPECT_TRUE(calls.empty()) << "the first frame alone does not end the start";

  // Runs what is waiting before it returns, so no loop is needed. A second call finds nothing left
  // and must not run "deferred" again.
  toolkit_view_start_over(view_);
  EXPECT_THAT(calls, ::testing::ElementsAre("deferred"));
  toolkit_view_start_over(view_);
  toolkit_view_add_after_start_callback(view_, [&] { calls.push_back("late"); });
  EXPECT_THAT(calls, ::testing::ElementsAre("deferred", "late")) << "once over, at once";
}

TEST_F(ToolkitViewTest, ClosingCallbacksReadTheContentBeforeItGoesAndTheShutdownCallbacksAfter) {
  PaintLog log;
  toolkit_view_set_content(view_, toolkit_paint_area_new(paintCounting, &log));
  ASSERT_TRUE(waitUntil([&] { return firstFrames_ == 1; }));
  std::vector<std::string> calls;
  // Added before the closing callback although it has to run after it: the order comes from the
  // kind of callback and not from when each was added.
  toolkit_view_add_shutdown_callback(view_, [&] {
    calls.push_back(toolkit_view_get_content(view_) ? "shutdown with content" : "shutdown");
  });
  toolkit_view_add_closing_callback(view_, [&] {
    calls.push_back(toolkit_view_get_content(view_) ? "closing with content" : "closing");
  });
  gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));  // for TearDown
  EXPECT_THAT(calls, ::testing::ElementsAre("closing with content", "shutdown"));
}

// kName is the key under which the registry files the facade and find() looks it up.
struct Facade {
  static constexpr const char* kName = "probe";
  int value = 7;
};

TEST_F(ToolkitViewTest, RegistrarsPutFacadesIntoTheViewsRegistry) {
  EXPECT_EQ(toolkit_view_get_plugin_registry(view_).find<Facade>(), nullptr);
  {
    // The registrar is gone at the end of this block, so a facade found afterwards is held by the
    // view's registry.
    auto registrar = toolkit_view_get_registrar_for_plugin(view_, "probe_plugin");
    EXPECT_EQ(registrar->pluginName(), "probe_plugin");
    EXPECT_EQ(registrar->view(), view_);
    registrar->addFacade(std::make_shared<Facade>());
  }
  auto found = toolkit_view_get_plugin_registry(view_).find<Facade>();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, 7);
}

}  // namespace
}  // namespace quorvel::testing
