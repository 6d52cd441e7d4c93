/*
 * Puts the sign-in frame and its small form widgets into GTK windows and checks sizes, style
 * classes and pixels. The first test runs once per shape: it wraps the frame in a title strip,
 * lets the chrome take the window over, then turns the window to the other shape and back before
 * reading a screenshot. The second follows a submit button through idle and loading, and an error
 * line and an entry through their states. Layout comes from the main loop, so size checks have to
 * follow a wait.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/asset_paths.h"
#include "app/ui/shell/window_title_strip.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing::auth_frame_test {
namespace {

class AuthFrameTest : public UiTest {
 protected:
  CatalogHolder catalog_{"en"};
};

// The frame at both shapes in a window taken over by a header-bar chrome, as the sign-in view
// shows it.
TEST_F(AuthFrameTest, LandscapeAndPortraitShareTheWidthOrStackAStrip) {
  struct Case {
    int width;
    int height;
    bool landscape;
  };
  // At 800x600 the panel gets 480 pixels and the form 320 beside it; at 600x800 the panel is
  // 600x220 with 580 pixels of form below.
  for (const Case& c : {Case{800, 600, true}, Case{600, 800, false}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    ui::WindowChrome chrome(true);
    Gtk::Window window;
    window.set_default_size(c.width, c.height);
    Gtk::Entry field;
    ui::styleAuthField(field);
    ui::AuthFrame frame("Sign In", field);
    int shapes = 0;
    frame.signalShapeChanged().connect([&](bool) { ++shapes; });
    ui::WindowTitleStrip strip(frame, true, 0xFFFFFFFFu, chrome, catalog_);
    window.add(strip);
    strip.show_all();
    ASSERT_TRUE(showAndWait(window));
    chrome.takeOver(window);
    // Waits for the frame to fill the window in both directions; a title row that took height of
    // its own would keep this from coming true.
    ASSERT_TRUE(waitUntil([&] {
      return frame.get_allocated_width() == c.width && frame.get_allocated_height() == c.height;
    }));
    EXPECT_EQ(frame.landscape(), c.landscape);
    EXPECT_EQ(frame.panel().compact(), !c.landscape);
    const Gtk::Allocation panel = frame.panel().get_allocation();
    const Gtk::Allocation form = frame.scroller().get_allocation();
    if (c.landscape) {
      EXPECT_EQ(panel.get_width(), c.width * 3 / 5);
      EXPECT_EQ(panel.get_height(), c.height);
      EXPECT_EQ(form.get_x(), c.width * 3 / 5);
      EXPECT_EQ(form.get_width(), c.width * 2 / 5);
      EXPECT_EQ(frame.formColumn().get_margin_start(), 36);
      EXPECT_EQ(frame.formColumn().get_margin_top(), 28);
      EXPECT_EQ(frame.panel().padding().get_left(), 40);
    } else {
      EXPECT_EQ(panel.get_width(), c.width);
      EXPECT_EQ(panel.get_height(), 220);
      EXPECT_EQ(form.get_y(), 220);
      EXPECT_EQ(form.get_height(), c.height - 220);
      EXPECT_EQ(frame.formColumn().get_margin_bottom(), 32);
      EXPECT_EQ(frame.panel().padding().get_left(), 24);
      EXPECT_EQ(frame.panel().padding().get_top(), 20);
    }
    // The title row lies over the panel's top, the branding under the caption buttons.
    ASSERT_NE(strip.titleRow(), nullptr);
    EXPECT_EQ(strip.titleRow()->get_allocated_height(), 56);
    EXPECT_EQ(strip.titleRow()->get_allocation().get_y(), 0);
    EXPECT_EQ(panel.get_y(), 0);
    EXPECT_EQ(ui::accessibleName(frame.panel()), "Sign In");

    // Turning the window over rebuilds the layout in the other shape.
    window.resize(c.height, c.width);
    ASSERT_TRUE(waitUntil([&] { return frame.landscape() != c.landscape; }));
    EXPECT_EQ(frame.panel().compact(), c.landscape);
    // A lower bound, as the counter was connected before the window was shown and may include
    // changes from the first layout.
    EXPECT_GE(shapes, 1);

    // Screenshot smoke test: the panel is drawn in the brand blue, the form beside or below it
    // is not; kept for a look by eye.
    window.resize(c.width, c.height);
    // Back in the starting shape, so that the sample points below fall inside the picture and on
    // the intended pane.
    ASSERT_TRUE(waitUntil([&] { return frame.landscape() == c.landscape; }));
    pumpEvents();
    auto shot = Gdk::Pixbuf::create(window.get_window(), 0, 0, c.width, c.height);
    ASSERT_TRUE(shot);
    const auto artifacts = std::filesystem::path(QUORVEL_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    shot->save((artifacts / (c.landscape ? "auth_frame_landscape.png" : "auth_frame_portrait.png"))
                   .string(),
               "png");
    const auto pixel = [&](int x, int y) {
      // Rows may be padded, so the step from row to row is the rowstride and not width times
      // channels.
      const guint8* p = shot->get_pixels() + y * shot->get_rowstride() + x * shot->get_n_channels();
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Samples (8, 592) in landscape and (8, 200) in portrait, the latter 20 pixels above the
    // panel's lower edge at 220.
    const auto brand = pixel(8, c.landscape ? c.height - 8 : 200);
    EXPECT_GT(brand[2], brand[0] + 60) << "panel corner is blue";
    const auto formCorner = pixel(c.width - 4, c.height - 4);
    EXPECT_FALSE(formCorner[2] > formCorner[0] + 60) << "form is not the panel";
    chrome.giveBack();
    window.remove();
  }
  // The pictures come from the build.
  EXPECT_TRUE(std::filesystem::exists(ui::assetsDirectory() / "images" / "mainbg.png"));
  EXPECT_TRUE(std::filesystem::exists(ui::assetsDirectory() / "images" / "icon_large_white.png"));
}

TEST_F(AuthFrameTest, SubmitButtonDoesNothingWhileLoadingAndFieldsShowInvalid) {
  int presses = 0;
  ui::AuthSubmitButton button("Sign In", [&] { ++presses; });
  Gtk::Window window;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Entry field;
  ui::styleAuthField(field);
  ui::AuthErrorLine error;
  column.pack_start(field, false, false);
  column.pack_start(error, false, false);
  column.pack_start(button, false, false);
  window.add(column);
  column.show_all();
  ASSERT_TRUE(showAndWait(window));
  EXPECT_EQ(button.get_allocated_height(), 48);
  EXPECT_EQ(ui::accessibleName(button), "Sign In");
  button.clicked();
  EXPECT_EQ(presses, 1);
  button.setLoading(true);
  // GTK keeps opacity in eight bits, so 0.65 reads back as 166/255, about 0.651; hence the
  // tolerance.
  EXPECT_NEAR(button.get_opacity(), 0.65, 0.01);
  button.clicked();
  EXPECT_EQ(presses, 1);
  button.setLoading(false);
  EXPECT_DOUBLE_EQ(button.get_opacity(), 1.0);
  // The count goes from 1 to 2 and not to 3: the press made while loading is dropped, not kept for
  // later.
  button.clicked();
  EXPECT_EQ(presses, 2);

  // Still hidden although show_all() ran on the column, so the line has to keep itself out of
  // show_all().
  EXPECT_FALSE(error.get_visible());
  error.setError("Error signing in. Try again.");
  EXPECT_TRUE(error.get_visible());
  EXPECT_FLOAT_EQ(error.get_xalign(), 0.5f);
  ui::setAuthFieldInvalid(field, true);
  EXPECT_TRUE(field.get_style_context()->has_class("error"));
  // The error class is added beside the field's own class and must not replace it.
  EXPECT_TRUE(field.get_style_context()->has_class("auth-field"));
  EXPECT_TRUE((field.get_input_hints() & Gtk::INPUT_HINT_NO_SPELLCHECK) != 0);
  ui::setAuthFieldInvalid(field, false);
  EXPECT_FALSE(field.get_style_context()->has_class("error"));
  window.remove();
}

}  // namespace
}  // namespace quorvel::testing::auth_frame_test
