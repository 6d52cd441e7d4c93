#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/notifications/dbus_notification_layer.h"
#include "app/services/notifications/notification_service.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// GDBus checks incoming calls against this description and refuses unknown methods or wrong
// argument types itself. The handler relies on that when it unpacks without checking, so the types
// here and its format string must change together.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// Opens a connection of its own instead of the process-wide shared one, so that each caller has a
// separate unique name on the bus. The caller owns the reference and has to close it. On failure
// the test is marked failed and null is returned.
GDBusConnection* openBus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(connection, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return connection;
}

// A notification server on a bus of the test's own: records every Notify, numbers notifications
// as servers do and can click them.
class FakeNotificationServer {
 public:
  struct Call {
    std::string application;
    uint32_t replaces;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    size_t hints;
    int32_t timeout;
  };

  FakeNotificationServer(const std::string& address, bool bodyMarkup)
      : connection_(openBus(address)), bodyMarkup_(bodyMarkup) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{
        &FakeNotificationServer::methodCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested: a client that sees the name must
    // already find the methods behind it. The registration keeps its own reference to the
    // interface description, so the node can be released right after.
    g_dbus_connection_register_object(connection_, DbusNotificationLayer::kObjectPath,
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", DbusNotificationLayer::kBusName, 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply) g_variant_unref(reply);
  }
  ~FakeNotificationServer() {
    // Closing the connection also gives up the bus name, which lets a test replace one server by
    // another.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // Broadcasts to everyone on the bus and consumes the floating parameters. Passing another
  // connection as the sender gives a signal that differs from the server's own only in its sender
  // name. The flush sends it before this returns.
  void emit(const char* member, GVariant* parameters, GDBusConnection* from = nullptr) {
    g_dbus_connection_emit_signal(from ? from : connection_, nullptr,
                                  DbusNotificationLayer::kObjectPath,
                                  DbusNotificationLayer::kInterface, member, parameters, nullptr);
    g_dbus_connection_flush_sync(from ? from : connection_, nullptr, nullptr);
  }
  void click(uint32_t id, GDBusConnection* from = nullptr) {
    // The token travels in a signal of its own and comes first, so the receiver has to hold it
    // until the action for the same id arrives.
    emit("ActivationToken", g_variant_new("(us)", id, "token-7"), from);
    emit("ActionInvoked", g_variant_new("(us)", id, "default"), from);
  }
  void close(uint32_t id) { emit("NotificationClosed", g_variant_new("(uu)", id, 2u)); }

  std::vector<Call> calls;

 private:
  static void methodCall(GDBusConnection*, const char*, const char*, const char*,
                         const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      const char* withMarkup[] = {"body", "actions", "body-markup", nullptr};
      const char* plain[] = {"body", "actions", nullptr};
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(^as)", self->bodyMarkup_ ? withMarkup : plain));
      return;
    }
    const char *application, *icon, *summary, *body;
    uint32_t replaces = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    int32_t timeout = 0;
    // Strings taken with & point into the message and are not freed, while the actions iterator
    // and the hints are handed over and must be released below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, &replaces, &icon, &summary,
                  &body, &actions, &hints, &timeout);
    Call call{application, replaces, summary, body, {}, g_variant_n_children(hints), timeout};
    const char* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    // Recorded before the reply goes out, so whoever has the answer also finds the call in the
    // list.
    self->calls.push_back(call);
    // Zero asks for a new notification. Other values are echoed back, so a replacement keeps its
    // id and does not use up a number.
    const uint32_t id = replaces != 0 ? replaces : ++self->lastId_;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }

  GDBusConnection* connection_;
  bool bodyMarkup_;
  // Incremented before use: the first new notification gets 41, the second 42. The tests rely on
  // these numbers.
  uint32_t lastId_ = 40;
};

class NotificationServiceDbusTest : public MainLoopTest {
 protected:
  // Only the bus and the service exist after this. The server is left to each test, because one of
  // them needs a bus without it.
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address = g_test_dbus_get_bus_address(bus_);
    service =
        std::make_unique<NotificationService>(std::make_shared<DbusNotificationLayer>(address));
    service->setTapHandler(
        [this](std::string payload, std::string token) { taps.push_back(payload + "/" + token); });
  }
  void TearDown() override {
    // Both ends leave before the daemon does, and the loop runs what they left queued while the
    // bus is still up.
    service.reset();
    server.reset();
    drainMainLoop();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    MainLoopTest::TearDown();
  }

  void startServer(bool bodyMarkup) {
    server = std::make_unique<FakeNotificationServer>(address, bodyMarkup);
  }
  // Waits for the alert to finish, so the recorded call can be read on the next line.
  void show(std::string title, std::string body, std::string payload) {
    EXPECT_TRUE(awaitTask(service->showAlert(std::move(title), std::move(body), payload)));
  }

  GTestDBus* bus_ = nullptr;
  std::string address;
  std::unique_ptr<NotificationService> service;
  std::unique_ptr<FakeNotificationServer> server;
  std::vector<std::string> taps;
};

TEST_F(NotificationServiceDbusTest, TheSameIdReplacesItsNotificationUntilTheServerClosesIt) {
  startServer(false);
  // A blank title falls back to the application's name and a blank body becomes empty. This one
  // gets id 41, which the next alert with the same payload must name as replaced.
  show("  ", "   ", "task-reminder:t1:2024-05-01T08:00:00.000Z");
  show("Pay rent", " by card ", "task-reminder:t1:2024-05-01T08:00:00.000Z");
  show("Other", "", "note-reminder:n1:2024-05-01T08:00:00.000Z");
  ASSERT_EQ(server->calls.size(), 3u);
  const auto& first = server->calls[0];
  EXPECT_EQ(first.application, "Quorvel");
  EXPECT_EQ(first.replaces, 0u);
  EXPECT_EQ(first.summary, "Quorvel");
  EXPECT_EQ(first.body, "");
  EXPECT_THAT(first.actions, ::testing::ElementsAre("default", "Open notification"));
  EXPECT_EQ(first.hints, 0u);
  EXPECT_EQ(first.timeout, -1);
  EXPECT_EQ(server->calls[1].replaces, 41u);
  EXPECT_EQ(server->calls[1].summary, "Pay rent");
  EXPECT_EQ(server->calls[1].body, "by card");
  EXPECT_EQ(server->calls[2].replaces, 0u);

  // A closing has no visible effect to wait for. Signals from one sender arrive in order, so once
  // the click on 42 has come through, the closing of 41 has been handled too.
  server->close(41);
  server->click(42);  // the note's notification is still ours
  ASSERT_TRUE(runUntil([&] { return !taps.empty(); }));
  show("Pay rent", "", "task-reminder:t1:2024-05-01T08:00:00.000Z");
  EXPECT_EQ(server->calls.back().replaces, 0u) << "a closed notification is not replaced";
}

TEST_F(NotificationServiceDbusTest, TheBodyIsEscapedOnlyForServersThatReadMarkup) {
  startServer(false);
  show("Rent", "Rent < 900 & bills", "task-reminder:t1:2024-05-01T08:00:00.000Z");
  EXPECT_EQ(server->calls.back().body, "Rent < 900 & bills");
  EXPECT_EQ(server->calls.back().summary, "Rent");
  // The service lives on while the server changes, so the second half also shows that it does not
  // go on using the first server's capabilities.
  server.reset();

  startServer(true);
  show("<b>Rent</b>", "Rent < 900 & <b>bills</b>", "task-reminder:t2:2024-05-01T08:00:00.000Z");
  EXPECT_EQ(server->calls.back().body, "Rent &lt; 900 &amp; &lt;b&gt;bills&lt;/b&gt;");
  EXPECT_EQ(server->calls.back().summary, "<b>Rent</b>") << "the summary is never markup";
}

TEST_F(NotificationServiceDbusTest, ClicksCountFromTheServerForItsOwnNotificationsOnly) {
  startServer(true);
  const std::string payload = "task-reminder:t1:2024-05-01T08:00:00.000Z";
  show("Pay rent", "", payload);

  GDBusConnection* stranger = openBus(address);
  // Right path, interface and id, but the wrong sender. The next click has the right sender and an
  // unknown id.
  server->click(41, stranger);
  server->click(99);  // never shown by this process
  // Nothing is supposed to happen, so the loop simply runs for the whole 300 ms.
  runMainLoopUntil([] { return false; }, 300ms);
  EXPECT_TRUE(taps.empty());

  // The same click from the real server gets through, which proves the silence above was not a
  // missing subscription.
  server->click(41);
  ASSERT_TRUE(runUntil([&] { return !taps.empty(); }));
  EXPECT_THAT(taps, ::testing::ElementsAre(payload + "/token-7"));
  g_dbus_connection_close_sync(stranger, nullptr, nullptr);
  g_object_unref(stranger);
}

TEST_F(NotificationServiceDbusTest, WithoutAServerShowingFailsAndLaterWorks) {
  EXPECT_THROW(awaitTask(service->showAlert("Pay rent", "", "p")), std::runtime_error);
  startServer(false);
  show("Pay rent", "", "p");
  // One call, not two: the alert that failed is not sent again once a server appears.
  EXPECT_EQ(server->calls.size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing
