/*
 * Shows the window title strip and the window app bar in a real GTK window and reads back child
 * names, positions and sizes. The first test goes through the eight combinations of header bar,
 * overlay and back callback: it builds a chrome, puts a strip around a page, stacks an app bar
 * above it in a column and waits for layout before measuring. The second gives the app bar a title
 * too long for its window and checks that the caption buttons still fit. Both take the content out
 * of the window before the locals are destroyed.
 */
#include <gmock/gmock.h>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/shell/window_title_strip.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing::window_title_strip_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ui::WindowButtonKind;

// The names of a row's shown children, in order.
std::vector<std::string> shownChildren(Gtk::Container& row) {
  std::vector<std::string> names;
  for (Gtk::Widget* child : row.get_children()) {
    // A hidden child stays in the container's child list, so it is skipped here; otherwise the
    // expected lists below would have to name hidden widgets too.
    if (!child->get_visible()) continue;
    names.push_back(child->get_name());
  }
  return names;
}

class WindowTitleStripTest : public UiTest {
 protected:
  // English, because the back button's accessible name is compared with the literal "Back".
  CatalogHolder catalog_{"en"};
};

TEST_F(WindowTitleStripTest, StripAndAppBarFollowTheHeaderBarOverlayAndBackRules) {
  struct Case {
    bool headerBar;
    bool overlay;
    bool canPop;
  };
  for (bool headerBar : {true, false}) {
    for (bool overlay : {true, false}) {
      for (bool canPop : {true, false}) {
        const Case c{headerBar, overlay, canPop};
        SCOPED_TRACE(::testing::Message() << "header bar " << c.headerBar << ", overlay "
                                          << c.overlay << ", can pop " << c.canPop);
        // One button on each side, so both button groups have something to show and both their
        // names turn up among the row's visible children.
        ui::WindowChrome chrome(c.headerBar, {{WindowButtonKind::close}, {WindowButtonKind::minimize}});
        Gtk::Window window;
        window.set_default_size(400, 300);
        Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
        Gtk::Label page("page");
        page.set_name("page");
        page.set_vexpand(true);
        ui::WindowTitleStrip strip(page, c.overlay, 0xFF202020u, chrome, catalog_);
        int backs = 0;
        ui::WindowAppBarOptions options;
        options.title = "Trash";
        auto* action = Gtk::manage(new Gtk::Button("Empty"));
        action->set_name("action");
        options.actions = {action};
        // Left unset, the callback is empty, and an empty callback is what makes the bar come
        // without a back button.
        if (c.canPop) options.onBack = [&] { ++backs; };
        ui::WindowAppBar* bar = ui::buildWindowAppBar(std::move(options), catalog_, chrome);
        column.pack_start(*bar, false, false);
        column.pack_start(strip, true, true);
        window.add(column);
        column.show_all();
        ASSERT_TRUE(showAndWait(window));
        // GTK gives a widget a 1 px allocation before its first layout, so a height above 1 means
        // the sizes below are real ones.
        ASSERT_TRUE(waitUntil([&] { return page.get_allocated_height() > 1; }));

        // The strip: no header bar, the page alone; overlay, the row over the page's top;
        // without overlay, the row above the page.
        if (!c.headerBar) {
          EXPECT_EQ(strip.titleRow(), nullptr);
          EXPECT_EQ(page.get_parent(), &strip);
          EXPECT_EQ(page.get_allocated_height(), strip.get_allocated_height());
        } else {
          ui::WindowTitleRow* row = strip.titleRow();
          ASSERT_NE(row, nullptr);
          EXPECT_THAT(shownChildren(*row),
                      ElementsAre("window-leading-inset", "window-buttons-leading",
                                  "window-drag-area", "window-buttons-trailing"));
          EXPECT_EQ(row->get_allocated_height(), 56);
          EXPECT_EQ(row->dragArea().get_allocated_height(), 56);
          EXPECT_EQ(row->get_allocated_width(), strip.get_allocated_width());
          int x = 0;
          int rowY = 0;
          int pageY = 0;
          row->translate_coordinates(strip, 0, 0, x, rowY);
          page.translate_coordinates(strip, 0, 0, x, pageY);
          EXPECT_EQ(rowY, 0);
          // If the column gets 300 px, the 56 px app bar leaves 244 for the strip. With overlay
          // the page starts at 0 and is 244 high; without it the page starts at 56 and is 188
          // high.
          EXPECT_EQ(pageY, c.overlay ? 0 : 56);
          EXPECT_EQ(page.get_allocated_height(),
                    strip.get_allocated_height() - (c.overlay ? 0 : 56));
        }

        // The app bar: 56 px; back button or a 16 px gap before the title; caption buttons at
        // both ends and a drag area behind only with a header bar.
        EXPECT_EQ(bar->row().get_allocated_height(), 56);
        // Built in the order the row shows its children. With a header bar and a back callback
        // that makes six names; with neither, just the title and the action.
        std::vector<std::string> expected;
        if (c.headerBar) expected = {"window-leading-inset", "window-buttons-leading"};
        if (c.canPop) expected.push_back("window-app-bar-back");
        expected.push_back("window-app-bar-title");
        expected.push_back("action");
        if (c.headerBar) expected.push_back("window-buttons-trailing");
        EXPECT_THAT(shownChildren(bar->row()), ElementsAreArray(expected));
        EXPECT_EQ(bar->dragArea() != nullptr, c.headerBar);
        EXPECT_EQ(bar->leadingButtons() != nullptr, c.headerBar);
        if (c.canPop) {
          ASSERT_NE(bar->backButton(), nullptr);
          EXPECT_EQ(ui::accessibleName(*bar->backButton()), "Back");
          // The signal runs its handlers before the call returns, so the counter can be read at
          // once.
          bar->backButton()->clicked();
          EXPECT_EQ(backs, 1);
        } else {
          EXPECT_EQ(bar->backButton(), nullptr);
          EXPECT_EQ(bar->title().get_margin_start(), 16);
        }
        window.remove();
      }
    }
  }
}

TEST_F(WindowTitleStripTest, TheAppBarTitleShrinksBeforeTheCaptionButtonsDo) {
  // No leading buttons: both caption buttons compete with the title at the trailing end.
  ui::WindowChrome chrome(true, {{}, {WindowButtonKind::minimize, WindowButtonKind::close}});
  Gtk::Window window;
  ui::WindowAppBarOptions options;
  // Even at one pixel a letter, 400 letters cannot fit the 300 px window, so something in the row
  // has to give way.
  options.title = std::string(400, 'x');
  ui::WindowAppBar* bar = ui::buildWindowAppBar(std::move(options), catalog_, chrome);
  window.add(*bar);
  window.set_default_size(300, 100);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitUntil([&] { return bar->get_allocated_width() > 1; }));
  ui::WindowButtons* trailing = bar->trailingButtons();
  ASSERT_NE(trailing, nullptr);
  const Gtk::Allocation buttons = trailing->get_allocation();
  // The right edge of the buttons must lie inside the bar; a title that kept its natural width
  // would push them past it.
  EXPECT_LE(buttons.get_x() + buttons.get_width(), bar->get_allocated_width());
  EXPECT_LT(bar->title().get_allocated_width(), bar->get_allocated_width());
  window.remove();
}

}  // namespace
}  // namespace quorvel::testing::window_title_strip_test
