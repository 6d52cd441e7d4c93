/*
 * Drives StatusNotifierTray over a session bus against a watcher that runs in the same process.
 * The fake watcher owns the well-known name on a private connection, so the test decides when it
 * appears, gains a host and vanishes, and can send clicks back to the registered item. One main
 * loop serves both ends, so the test turns it until a condition holds. The steps build on each
 * other: registration, host, clicks, loss.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/tray/status_notifier_tray.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "toolkit/library_on_demand.h"

namespace quorvel::testing {
namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherXml[] = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)xml";

// The desktop's StatusNotifier watcher, on a connection of its own to the test's session bus:
// it records the items that register and says whether a host (a panel) is there.
class FakeWatcher {
 public:
  FakeWatcher() {
    g_autofree char* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A connection of its own rather than the shared one of g_bus_get_sync, so close() can cut the
    // watcher off without disconnecting other users of the session bus in this process.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{onCall, onProperty, nullptr, {}};
    g_dbus_connection_register_object(bus_, kWatcherPath, node_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    // The name is requested only after the object is exported, so whoever reacts to the name's
    // appearance already finds the interface to call.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kWatcherName, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // Stays 0 when the call fails, so the expectation catches a failed request as well as a name
    // held elsewhere.
    guint32 answer = 0;
    if (reply) g_variant_get(reply, "(u)", &answer);
    EXPECT_EQ(answer, 1u) << "the watcher's name is taken";
  }
  ~FakeWatcher() { close(); }

  // Its name leaves the bus, as when the panel ends.
  void close() {
    // Closing the connection makes the bus release the name, with no separate release call. Both
    // pointers end up null, which lets the destructor call this again after the test has closed
    // the watcher.
    if (bus_) g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_clear_object(&bus_);
    if (node_) g_dbus_node_info_unref(node_);
    node_ = nullptr;
  }

  void addHost() {
    // Set before the signal goes out, so a client that reads the property in response sees true.
    host_ = true;
    g_dbus_connection_emit_signal(bus_, nullptr, kWatcherPath, kWatcherName,
                                  "StatusNotifierHostRegistered", nullptr, nullptr);
  }

  // A click of the panel; the item answers from this process's main loop.
  void click(const std::string& method) {
    // Counted up before the call and down in onAnswer. The call is asynchronous because a blocking
    // one would stop the loop the item needs to answer. items.at(0) serves as the bus name and
    // throws while nothing is registered.
    ++pending_;
    g_dbus_connection_call(bus_, items.at(0).c_str(), "/StatusNotifierItem",
                           "org.kde.StatusNotifierItem", method.c_str(),
                           g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, onAnswer, this);
  }
  bool answered() const { return pending_ == 0; }

  std::vector<std::string> items;

 private:
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    static_cast<FakeWatcher*>(data)->items.push_back(service);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* onProperty(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GError**, gpointer data) {
    return g_variant_new_boolean(static_cast<FakeWatcher*>(data)->host_);
  }

  static void onAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A failed call still lowers the count below, so it shows up here as a failure instead of
    // leaving answered() false.
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    --static_cast<FakeWatcher*>(data)->pending_;
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  bool host_ = false;
  int pending_ = 0;
};

class TrayItemTest : public TempDirTest {
 protected:
  std::string icon() {
    const std::string path = (tempPath() / "tray.png").string();
    g_autoptr(GdkPixbuf) picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(picture, 0x3366ccff);
    EXPECT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr));
    return path;
  }

  LibraryOnDemand menuLibrary_{"libdbusmenu-glib.so.4"};
};

TEST_F(TrayItemTest, ShownOnlyWhileAWatcherWithAHostHasItAndClicksReachTheListeners) {
  StatusNotifierTray tray(menuLibrary_);
  std::vector<TrayEvent> events;
  std::vector<std::string> chosen;
  tray.setEventListener([&](TrayEvent event) { events.push_back(event); });
  tray.setMenuListener([&](const std::string& key) { chosen.push_back(key); });
  // Before any watcher: the item waits on the bus.
  ASSERT_TRUE(tray.setIcon(icon()));
  tray.setContextMenu({{"show", "Open", false, true}, {"", "", true, false}, {"quit", "Quit"}});
  tray.setToolTip("Quorvel");
  // The condition is never true, so the loop turns for the full 100 ms and the tray has time to
  // act without a watcher.
  runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(tray.hostConnected());

  // A watcher comes later: the item registers under its name, and is shown once a host is there.
  FakeWatcher watcher;
  ASSERT_TRUE(runMainLoopUntil([&] { return !watcher.items.empty(); }));
  EXPECT_EQ(watcher.items, std::vector<std::string>{tray.busName()});
  EXPECT_FALSE(tray.hostConnected());
  watcher.addHost();
  ASSERT_TRUE(runMainLoopUntil([&] { return tray.hostConnected(); }));

  // A left click shows the window; a middle click chooses the menu's first entry.
  watcher.click("Activate");
  watcher.click("SecondaryActivate");
  // Two events mean the host's appearance plus the left click; the middle click adds none and
  // arrives as the menu key instead.
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return watcher.answered() && events.size() == 2 && chosen.size() == 1; }));
  EXPECT_EQ(events,
            (std::vector<TrayEvent>{TrayEvent::kHostAppeared, TrayEvent::kIconLeftPressed}));
  EXPECT_EQ(chosen, std::vector<std::string>{"show"});

  // The panel ends: nobody can click the icon any more.
  watcher.close();
  ASSERT_TRUE(runMainLoopUntil([&] { return !tray.hostConnected(); }));
  EXPECT_EQ(events.back(), TrayEvent::kHostLost);
  // events and chosen are declared after the tray and die before it, so it is ended while the
  // vectors its listeners write to still exist.
  tray.destroy();
}

}  // namespace
}  // namespace quorvel::testing
