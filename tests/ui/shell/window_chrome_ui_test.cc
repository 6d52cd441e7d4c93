#include <gmock/gmock.h>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/shell/left_menu_caption.h"
#include "app/ui/shell/window_buttons.h"
#include "app/ui/shell/window_chrome.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing::window_chrome_test {
namespace {

using ::testing::ElementsAre;
using ui::WindowButtonKind;
using ui::WindowButtonLayout;
using Kinds = std::vector<WindowButtonKind>;

constexpr auto kMin = WindowButtonKind::minimize;
constexpr auto kMax = WindowButtonKind::maximize;
constexpr auto kClose = WindowButtonKind::close;

TEST(WindowChromeRulesTest, HeaderBarForGnomeDesktopsAndWaylandSessions) {
  struct Case {
    const char* desktop;
    const char* session;
    bool headerBar;
  };
  for (const Case& c :
       {Case{"GNOME", "x11", true}, Case{"ubuntu:GNOME", "", true},
        Case{"gnome-flashback", "x11", true}, Case{"KDE", "x11", false},
        Case{"KDE", "Wayland", true}, Case{"", "", false}, Case{"XFCE", "tty", false}}) {
    EXPECT_EQ(ui::linuxSessionUsesHeaderBar(c.desktop, c.session), c.headerBar)
        << c.desktop << " / " << c.session;
  }
}

TEST(WindowChromeRulesTest, ButtonLayoutFromTheDesktopSetting) {
  struct Case {
    std::optional<std::string_view> text;
    WindowButtonLayout layout;
  };
  const Case cases[] = {
      {"'appmenu:minimize,maximize,close'\n", {{}, {kMin, kMax, kClose}}},
      {"close,minimize:", {{kClose, kMin}, {}}},
      {"\"icon: close , spacer,close\"", {{}, {kClose, kClose}}},
      {"appmenu:", {{}, {kClose}}},
      {"", {{}, {kClose}}},
      {"close", {{}, {kClose}}},  // no colon: not a layout
      {std::nullopt, {{}, {kClose}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::parseGnomeButtonLayout(c.text), c.layout) << c.text.value_or("(none)");
  }

  // Without a header bar there are no caption buttons whatever the desktop says.
  ui::WindowChrome plain(false, {{kClose}, {kMin}});
  EXPECT_TRUE(plain.leadingButtons().empty());
  EXPECT_TRUE(plain.trailingButtons().empty());
  // Before the setting is read, a lone close button at the end.
  ui::WindowChrome fresh(true);
  EXPECT_TRUE(fresh.leadingButtons().empty());
  EXPECT_THAT(fresh.trailingButtons(), ElementsAre(kClose));
}

// Tells GTK the window manager changed the window's state, as the X server would.
void windowState(Gtk::Window& window, GdkWindowState state) {
  GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
  event->window_state.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->window_state.changed_mask = GDK_WINDOW_STATE_MAXIMIZED;
  event->window_state.new_window_state = state;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class WindowChromeTest : public UiTest {
 protected:
  CatalogHolder catalog_{"en"};
};

TEST_F(WindowChromeTest, TakingOverHidesTheWindowsOwnTitleBarUntilGivenBack) {
  Gtk::Window framed;
  Gtk::HeaderBar hostBar;
  framed.set_titlebar(hostBar);
  Gtk::Window decorated;
  ASSERT_TRUE(showAndWait(framed));
  ASSERT_TRUE(showAndWait(decorated));

  ui::WindowChrome chrome(true);
  chrome.takeOver(framed);
  EXPECT_FALSE(hostBar.get_visible());
  chrome.takeOver(decorated);  // the first window gets its bar back
  EXPECT_TRUE(hostBar.get_visible());
  EXPECT_FALSE(decorated.get_decorated());
  chrome.giveBack();
  EXPECT_TRUE(decorated.get_decorated());
  EXPECT_EQ(chrome.window(), nullptr);

  // Without a header bar the window keeps its frame.
  ui::WindowChrome plain(false);
  plain.takeOver(framed);
  EXPECT_TRUE(hostBar.get_visible());
  EXPECT_EQ(plain.window(), nullptr);

  // A window that goes first leaves nothing dangling.
  auto gone = std::make_unique<Gtk::Window>();
  ASSERT_TRUE(showAndWait(*gone));
  chrome.takeOver(*gone);
  gone.reset();
  EXPECT_EQ(chrome.window(), nullptr);
  chrome.toggleMaximize();
  chrome.giveBack();
}

TEST_F(WindowChromeTest, ButtonsFollowTheLayoutAndTheMaximizedState) {
  ui::WindowChrome chrome(true, {{}, {kMin, kMax, kClose}});
  Gtk::Window window;
  ui::WindowButtons leading(chrome, ui::WindowButtons::Side::leading, catalog_);
  ui::WindowButtons trailing(chrome, ui::WindowButtons::Side::trailing, catalog_);
  Gtk::Box row;
  row.pack_start(leading, false, false);
  row.pack_start(trailing, false, false);
  window.add(row);
  ASSERT_TRUE(showAndWait(window));
  chrome.takeOver(window);

  EXPECT_FALSE(leading.get_visible());
  ASSERT_TRUE(trailing.get_visible());
  const auto names = [](const ui::WindowButtons& buttons) {
    std::vector<std::string> found;
    for (auto* button : buttons.buttons())
      found.push_back(button->get_name() + " " + ui::accessibleName(*button));
    return found;
  };
  EXPECT_THAT(names(trailing),
              ElementsAre("window-button-minimize Minimize", "window-button-maximize Maximize",
                          "window-button-close Close"));
  EXPECT_EQ(trailing.get_margin_start(), 8);
  EXPECT_TRUE(trailing.buttons()[0]->get_can_focus());

  int changes = 0;
  chrome.signalChanged().connect([&] { ++changes; });
  windowState(window, GDK_WINDOW_STATE_MAXIMIZED);
  EXPECT_TRUE(chrome.maximized());
  EXPECT_EQ(ui::accessibleName(*trailing.buttons()[1]), "Restore");
  windowState(window, GdkWindowState{});
  EXPECT_EQ(ui::accessibleName(*trailing.buttons()[1]), "Maximize");
  EXPECT_EQ(changes, 2);

  // A layout with every button at the start empties the end.
  chrome.setButtonLayout({{kClose, kMin}, {}});
  EXPECT_THAT(names(leading),
              ElementsAre("window-button-close Close", "window-button-minimize Minimize"));
  EXPECT_FALSE(trailing.get_visible());
  EXPECT_TRUE(trailing.buttons().empty());

  // Close asks the window, as its own close button does (the window may refuse); the keyboard
  // reaches it like a click.
  int closeRequests = 0;
  window.signal_delete_event().connect([&](GdkEventAny*) {
    ++closeRequests;
    return true;
  });
  leading.buttons()[0]->clicked();
  EXPECT_TRUE(waitUntil([&] { return closeRequests == 1; }));
  leading.buttons()[0]->activate();
  EXPECT_TRUE(waitUntil([&] { return closeRequests == 2; }));
  chrome.giveBack();
}

TEST_F(WindowChromeTest, ALeftMenuHeaderCarriesTheLeadingButtonsWhileTheMenuIsOpen) {
  ui::WindowChrome chrome(true, {{kClose, kMin}, {kMax}});
  Gtk::Window window;
  Gtk::Box menu(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label header("Ann");
  ui::LeftMenuCaption caption(catalog_, &header, chrome);
  ui::LeftMenuCaption bare(catalog_, nullptr, chrome);
  menu.pack_start(caption, false, false);
  menu.pack_start(bare, false, false);
  window.add(menu);
  menu.show_all();
  ASSERT_TRUE(showAndWait(window));

  // The buttons stand before the header's content, the whole 56 px high header drags the window.
  const auto names = [](ui::LeftMenuCaption& c) {
    std::vector<std::string> found;
    for (auto* button : c.buttons().buttons()) found.push_back(ui::accessibleName(*button));
    return found;
  };
  ASSERT_TRUE(caption.showsButtons());
  EXPECT_THAT(names(caption), ElementsAre("Close", "Minimize"));
  EXPECT_LT(caption.buttons().get_allocation().get_x(), header.get_allocation().get_x());
  EXPECT_EQ(header.get_parent()->get_parent(), &caption);
  EXPECT_TRUE(waitUntil([&] { return caption.get_allocated_height() == 56; }));
  EXPECT_TRUE(bare.get_visible());
  EXPECT_TRUE(bare.showsButtons());

  // Closed (the rail, or the top bar taking the buttons): the header alone; a caption without
  // content takes no room at all.
  caption.setOpen(false);
  bare.setOpen(false);
  EXPECT_FALSE(caption.showsButtons());
  EXPECT_TRUE(caption.get_visible());
  EXPECT_TRUE(header.get_visible());
  EXPECT_FALSE(bare.get_visible());
  caption.setOpen(true);
  bare.setOpen(true);
  EXPECT_TRUE(bare.showsButtons());

  // A layout with nothing at the start empties it, whatever the open flag.
  chrome.setButtonLayout({{}, {kMin, kMax, kClose}});
  EXPECT_FALSE(caption.showsButtons());
  EXPECT_FALSE(bare.get_visible());
  chrome.setButtonLayout({{kClose}, {}});
  EXPECT_TRUE(caption.showsButtons());

  // The desktop frames the window: no buttons and no drag, only the header.
  ui::WindowChrome plain(false, {{kClose}, {}});
  ui::LeftMenuCaption framed(catalog_, nullptr, plain);
  EXPECT_FALSE(framed.showsButtons());
  EXPECT_FALSE(framed.get_visible());
}

// Records what the window would be asked to do.
class RecordingChrome : public ui::WindowChrome {
 public:
  using WindowChrome::WindowChrome;
  void toggleMaximize() override { asked.push_back("toggle"); }
  void beginMove(int button, int rootX, int rootY, guint32) override {
    asked.push_back("move " + std::to_string(button) + " " + std::to_string(rootX) + "," +
                    std::to_string(rootY));
  }
  std::vector<std::string> asked;
};

// The window that takes `widget`'s input: its own input-only one when it has one.
GdkWindow* inputWindowOf(Gtk::Widget& widget) {
  GdkWindow* parent = widget.get_window()->gobj();
  for (GList* child = gdk_window_peek_children(parent); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == widget.gobj()) return GDK_WINDOW(child->data);
  }
  return parent;
}

// A primary-button pointer event on `widget`, at its position and screen position (x, y).
void pointer(GdkEventType type, Gtk::Widget& widget, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = GDK_WINDOW(g_object_ref(inputWindowOf(widget)));
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = window;
    event->motion.x = event->motion.x_root = x;
    event->motion.y = event->motion.y_root = y;
    event->motion.state = GDK_BUTTON1_MASK;
  } else {
    event->button.window = window;
    event->button.x = event->button.x_root = x;
    event->button.y = event->button.y_root = y;
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  }
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(WindowChromeTest, DraggingTheAreaMovesTheWindowAndADoubleClickMaximizes) {
  for (bool headerBar : {true, false}) {
    SCOPED_TRACE(headerBar ? "header bar" : "desktop frame");
    RecordingChrome chrome(headerBar);
    Gtk::Window window;
    window.set_default_size(300, 100);
    ui::WindowDragArea area(chrome);
    Gtk::Label title("Inbox");
    area.add(title);
    window.add(area);
    ASSERT_TRUE(showAndWait(window));

    // A click and a small wobble do nothing; a drag past the threshold moves from the press.
    pointer(GDK_BUTTON_PRESS, area, 20, 30);
    pointer(GDK_MOTION_NOTIFY, area, 22, 31);
    pointer(GDK_BUTTON_RELEASE, area, 22, 31);
    pumpEvents();
    EXPECT_TRUE(chrome.asked.empty());
    pointer(GDK_BUTTON_PRESS, area, 100, 40);
    pointer(GDK_MOTION_NOTIFY, area, 140, 50);
    pointer(GDK_MOTION_NOTIFY, area, 180, 60);
    pumpEvents();  // the window manager takes the release
    if (headerBar) {
      EXPECT_THAT(chrome.asked, ElementsAre("move 1 100,40"));
    } else {
      EXPECT_TRUE(chrome.asked.empty());
    }

    // The next double click, even right after a move, maximizes.
    chrome.asked.clear();
    for (int i = 0; i < 2; ++i) {
      pointer(GDK_BUTTON_PRESS, area, 60, 30);
      pointer(GDK_BUTTON_RELEASE, area, 60, 30);
    }
    pumpEvents();
    if (headerBar) {
      EXPECT_THAT(chrome.asked, ElementsAre("toggle"));
    } else {
      EXPECT_TRUE(chrome.asked.empty());
    }
  }
}

}  // namespace
}  // namespace quorvel::testing::window_chrome_test
