/*
 * Checks how a window's placement is stored as text, restored onto the displays present, and kept
 * up to date by WindowPlacementKeeper. The first two tests cover the pure rules for parsing and
 * for fitting bounds to displays. The others attach a keeper to a real GTK window, with an
 * in-memory store and a fake clock. They let GTK deliver a change first and only then advance the
 * clock, because the delayed write depends on both.
 */
#include <gmock/gmock.h>

#include "app/common/async/fake_timer_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/shell/window_placement.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using ui::ScreenRect;
using ui::WindowPlacement;

TEST(WindowPlacementTest, StoredFormReadsOnlyFiveIntegersWithUsableSides) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<WindowPlacement> placement;
  };
  // The text holds left, top, width and height, while the placement holds edges: 120 + 1024 = 1144
  // and 80 + 700 = 780.
  const WindowPlacement normal{{120, 80, 1144, 780}, false};
  const WindowPlacement maximized{{120, 80, 1144, 780}, true};
  // Each side must be at least 300, so 300 passes and 299 fails. Negative origins are valid, as on
  // a display left of the first: -1920 + 300 = -1620. The overflow case has a right edge of
  // 2147483000 + 1024, above the int limit of 2147483647.
  const Case cases[] = {
      {"120,80,1024,700,0", normal},
      {"120,80,1024,700,1", maximized},
      {"120 , 80 ,1024,700, 0", normal},
      {"120,80,1024,700,2", normal},  // only 1 is maximized
      {"-1920,-40,300,300,0", WindowPlacement{{-1920, -40, -1620, 260}, false}},
      {"120,80,299,700,0", std::nullopt},
      {"120,80,1024,299,0", std::nullopt},
      {"120,80,1024,700", std::nullopt},
      {"120,80,1024,700,0,0", std::nullopt},
      {"120,80,10x24,700,0", std::nullopt},
      {"120,80,1024.5,700,0", std::nullopt},
      {"120,,1024,700,0", std::nullopt},
      {"2147483000,0,1024,700,0", std::nullopt},  // the right edge would not fit
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowPlacement::decode(c.text), c.placement) << c.text.value_or("(none)");
  }
  EXPECT_EQ(normal.encode(), "120,80,1024,700,0");
  EXPECT_EQ(maximized.encode(), "120,80,1024,700,1");
  EXPECT_EQ(WindowPlacement::decode(WindowPlacement{{-5, -7, 395, 493}, true}.encode()),
            (WindowPlacement{{-5, -7, 395, 493}, true}));
}

TEST(WindowPlacementTest, BoundsOffEveryDisplayAreCentredOnTheFirst) {
  const ScreenRect screen{0, 0, 1920, 1080};
  const ScreenRect second{1920, 0, 3840, 1080};
  struct Case {
    ScreenRect saved;
    std::vector<ScreenRect> displays;
    ScreenRect restored;
  };
  // Centring keeps the size when it fits: 1000 × 800 on 1920 × 1080 starts at (1920 - 1000) / 2 =
  // 460 and (1080 - 800) / 2 = 140. A window of 3000 × 2000 is cut down to the display. With no
  // displays known, the saved bounds come back unchanged.
  const Case cases[] = {
      {{120, 80, 1144, 780}, {screen}, {120, 80, 1144, 780}},
      {{5000, 5000, 6000, 5800}, {screen}, {460, 140, 1460, 940}},
      {{5000, 5000, 8000, 7000}, {screen}, {0, 0, 1920, 1080}},
      // A strip of 130 × 70 on the second display is enough, 130 × 50 is not.
      {{3710, 1010, 4710, 1810}, {screen, second}, {3710, 1010, 4710, 1810}},
      {{3710, 1030, 4710, 1830}, {screen, second}, {460, 140, 1460, 940}},
      {{5000, 5000, 6000, 5800}, {}, {5000, 5000, 6000, 5800}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::windowBoundsToRestore(c.saved, c.displays), c.restored)
        << c.saved.left << "," << c.saved.top;
  }
}

// Tells GTK the window manager changed the window's state, as the X server would.
void windowState(Gtk::Window& window, GdkWindowState state, GdkWindowState changed) {
  GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  event->window_state.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->window_state.changed_mask = changed;
  event->window_state.new_window_state = state;
  // Dispatches the event directly, so the handlers have run when this returns and callers need no
  // wait.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class WindowPlacementKeeperTest : public UiTest {
 protected:
  std::optional<std::string> stored() const {
    return store_.getString(WindowPlacement::kPreferenceKey);
  }
  std::pair<int, int> position(Gtk::Window& window) {
    int x = 0;
    int y = 0;
    // This is the corner of the window manager's frame, so the tests turn decorations off to make
    // it the window's own corner.
    window.get_window()->get_root_origin(x, y);
    return {x, y};
  }

  MemoryPreferenceStore store_;
  ScopedFakeTime time_;
};

TEST_F(WindowPlacementKeeperTest, RestoresTheStoredPlacementThenRemembersMovesAfterAQuietSpell) {
  store_.setString(WindowPlacement::kPreferenceKey, "120,80,640,520,0");
  Gtk::Window window;
  window.set_decorated(false);
  window.set_default_size(800, 600);
  // The keeper is attached before the window is shown, and the stored 640 × 520 must win over the
  // default 800 × 600.
  ui::WindowPlacementKeeper keeper(window.gobj(), store_);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitUntil([&] { return window.get_width() == 640 && window.get_height() == 520; }));
  EXPECT_EQ(position(window), std::make_pair(120, 80));

  // Moving and resizing: nothing is written until the window has been still for 400 ms.
  window.move(200, 150);
  window.resize(700, 560);
  // Both changes must have arrived before the fake clock moves, or the quiet spell would be
  // measured without them.
  ASSERT_TRUE(
      waitUntil([&] { return window.get_width() == 700 && position(window).first == 200; }));
  time_.advance(std::chrono::milliseconds(399));
  EXPECT_EQ(stored(), "120,80,640,520,0");
  time_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(stored(), "200,150,700,560,0");

  // Maximized: the normal bounds stay with the flag; unmaximized and moved: the new bounds.
  windowState(window, GDK_WINDOW_STATE_MAXIMIZED, GDK_WINDOW_STATE_MAXIMIZED);
  time_.advance(ui::WindowPlacementKeeper::kQuiet);
  EXPECT_EQ(stored(), "200,150,700,560,1");
  windowState(window, GdkWindowState{}, GDK_WINDOW_STATE_MAXIMIZED);
  window.resize(700, 560);
  window.move(40, 30);
  ASSERT_TRUE(waitUntil([&] { return position(window).first == 40 && window.get_width() == 700; }));
  time_.advance(ui::WindowPlacementKeeper::kQuiet);
  EXPECT_EQ(stored(), "40,30,700,560,0");

  // Full screen or minimized: nothing is stored, even after a change that would count.
  window.resize(640, 480);
  ASSERT_TRUE(waitUntil([&] { return window.get_width() == 640; }));
  for (GdkWindowState state : {GDK_WINDOW_STATE_FULLSCREEN, GDK_WINDOW_STATE_ICONIFIED}) {
    // The mask marks maximized as changed too, so the event carries a change that would otherwise
    // be stored. The resize to 640 × 480 is also still unwritten at this point, and the stored
    // text must keep 700 × 560.
    windowState(window, state, static_cast<GdkWindowState>(state | GDK_WINDOW_STATE_MAXIMIZED));
    time_.advance(ui::WindowPlacementKeeper::kQuiet);
    EXPECT_EQ(stored(), "40,30,700,560,0");
    windowState(window, GdkWindowState{}, state);
  }
}

TEST_F(WindowPlacementKeeperTest, HidingStoresTheLastMoveAtOnceAndNothingWhileHidden) {
  store_.setString(WindowPlacement::kPreferenceKey, "120,80,640,520,0");
  Gtk::Window window;
  window.set_decorated(false);
  ui::WindowPlacementKeeper keeper(window.gobj(), store_);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(
      waitUntil([&] { return window.get_width() == 640 && position(window).first == 120; }));

  // Hidden (to the tray) within the quiet spell after a move: the move is not lost.
  int configuredX = 0;
  window.signal_configure_event().connect(
      [&](GdkEventConfigure* event) {
        // Returning false lets the event go on to the other handlers; the recorded x shows that
        // the move has reached the window.
        configuredX = event->x;
        return false;
      },
      false);
  window.move(200, 150);
  ASSERT_TRUE(waitUntil([&] { return configuredX == 200; }));
  // The fake clock has not advanced since the move, so the write checked next can only come from
  // hiding.
  window.hide();
  EXPECT_EQ(stored(), "200,150,640,520,0");

  // The window manager forgetting a hidden window's maximized state is not the user's change.
  ASSERT_TRUE(showAndWait(window));
  windowState(window, GDK_WINDOW_STATE_MAXIMIZED, GDK_WINDOW_STATE_MAXIMIZED);
  time_.advance(ui::WindowPlacementKeeper::kQuiet);
  EXPECT_EQ(stored(), "200,150,640,520,1");
  window.hide();
  // The new state lacks the maximized bit while the mask says it changed, which on a visible
  // window would store 0 as the flag.
  windowState(window, GDK_WINDOW_STATE_WITHDRAWN, GDK_WINDOW_STATE_MAXIMIZED);
  time_.advance(ui::WindowPlacementKeeper::kQuiet);
  EXPECT_EQ(stored(), "200,150,640,520,1");
}

TEST_F(WindowPlacementKeeperTest, AnUnreadableOrOffScreenPlacementLeavesTheWindowUsable) {
  // Unreadable: the window keeps the size it was made with, and nothing is written until it moves.
  store_.setString(WindowPlacement::kPreferenceKey, "120,80,200,200,0");
  {
    // The inner scope ends this window and its keeper before the second placement is stored, so
    // they cannot touch it.
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(800, 600);
    ui::WindowPlacementKeeper keeper(window.gobj(), store_);
    ASSERT_TRUE(showAndWait(window));
    ASSERT_TRUE(waitUntil([&] { return window.get_width() == 800; }));
    EXPECT_EQ(stored(), "120,80,200,200,0");
  }
  // Far off every display: back on the first one, centred.
  store_.setString(WindowPlacement::kPreferenceKey, "9000,9000,600,400,0");
  Gtk::Window window;
  window.set_decorated(false);
  ui::WindowPlacementKeeper keeper(window.gobj(), store_);
  ASSERT_TRUE(showAndWait(window));
  // The display size depends on the machine running the test, so the expected position is computed
  // from the real area; on 1920 × 1080 at the origin it would be 660, 340.
  const auto areas = ui::WindowPlacementKeeper::displayAreas(window.gobj());
  ASSERT_FALSE(areas.empty());
  const ScreenRect first = areas.front();
  ASSERT_TRUE(waitUntil([&] { return window.get_width() == 600 && window.get_height() == 400; }));
  EXPECT_EQ(position(window), std::make_pair(first.left + (first.width() - 600) / 2,
                                             first.top + (first.height() - 400) / 2));
}

}  // namespace
}  // namespace quorvel::testing
