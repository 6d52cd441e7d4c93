/*
 * Shows notifications through the desktop's D-Bus service and turns its signals into responses for
 * one callback. GIO's asynchronous calls are wrapped as tasks: a heap-allocated callback travels
 * as user data and is run and freed when GIO answers. show() gets the shared connection, asks for
 * the server's capabilities, sends Notify and records the server's id in two maps, which
 * signalReceived() later uses to find the payload. Coroutines hold a copy of alive_ and check it
 * after waiting, because the layer may be destroyed meanwhile.
 */
#include "app/services/notifications/dbus_notification_layer.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "app/services/secure_store/facade_call.h"

namespace quorvel {
namespace {

using ObjectPtr = std::shared_ptr<void>;

// Takes over the caller's reference instead of adding one. A shared_ptr runs its deleter for a
// null pointer too, hence the check.
ObjectPtr own(gpointer object) {
  return ObjectPtr(object, [](void* held) {
    if (held) g_object_unref(held);
  });
}

// A reply, or why there is none.
struct Reply {
  ObjectPtr message;
  std::string error;

  GDBusMessage* get() const { return static_cast<GDBusMessage*>(message.get()); }
};

// Frees the error, so the caller must not use it afterwards.
std::string takeError(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// `data` is the std::function that send() or connectTo() allocated. It is deleted after this one
// call, so each request may be finished only once.
template <typename R>
void finishWith(gpointer data, R result) {
  std::unique_ptr<std::function<void(R)>> done(static_cast<std::function<void(R)>*>(data));
  (*done)(std::move(result));
}

void replied(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  Reply out;
  GDBusMessage* answer =
      g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    out.error = takeError(error);
  } else if (g_dbus_message_to_gerror(answer, &error)) {
    out.error = takeError(error);
    g_object_unref(answer);
  } else {
    out.message = own(answer);
  }
  finishWith(data, std::move(out));
}

// Not a coroutine: its start function is then no temporary of a co_await expression (task.h).
Task<Reply> send(ObjectPtr connection, ObjectPtr message) {
  return callFacade<Reply>([connection, message](std::function<void(Reply)> done) {
    // The timeout of -1 selects GDBus's default. The new function object belongs to replied(),
    // which frees it through finishWith().
    g_dbus_connection_send_message_with_reply(
        static_cast<GDBusConnection*>(connection.get()), static_cast<GDBusMessage*>(message.get()),
        G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr, nullptr, &replied,
        new std::function<void(Reply)>(std::move(done)));
  });
}

// Either returns a reply that has a message or throws, so callers need no null check on it; its
// body may still be missing. Setting the body takes over a floating `parameters`, which the caller
// therefore must not unref. The call holds its own reference to the connection, so destroying the
// layer does not free it midway.
Task<Reply> callService(GDBusConnection* connection, const char* method, GVariant* parameters) {
  ObjectPtr message = own(g_dbus_message_new_method_call(
      DbusNotificationLayer::kBusName, DbusNotificationLayer::kObjectPath,
      DbusNotificationLayer::kInterface, method));
  if (parameters) g_dbus_message_set_body(static_cast<GDBusMessage*>(message.get()), parameters);
  Task<Reply> sending = send(own(g_object_ref(connection)), message);
  Reply reply = co_await sending;
  if (!reply.message)
    throw std::runtime_error(std::string("notification service ") + method + ": " + reply.error);
  co_return reply;
}

// A connection, or why there is none.
using Connected = std::pair<ObjectPtr, std::string>;

// GIO has a different finish function for each way of connecting; passing it as a template
// argument lets both share this callback.
template <GDBusConnection* (*finish)(GAsyncResult*, GError**)>
void connectionMade(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = finish(result, &error);
  finishWith(data, bus ? Connected{own(bus), ""} : Connected{nullptr, takeError(error)});
}

// Not a coroutine, as send() above. An empty address is the session bus.
Task<Connected> connectTo(std::string address) {
  return callFacade<Connected>([address](std::function<void(Connected)> done) {
    auto* callback = new std::function<void(Connected)>(std::move(done));
    if (address.empty()) {
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, &connectionMade<&g_bus_get_finish>, callback);
      return;
    }
    // Unlike g_bus_get, this call must be told that the peer is a message bus; GDBus then says
    // Hello and obtains the unique name that bus calls need.
    g_dbus_connection_new_for_address(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &connectionMade<&g_dbus_connection_new_for_address_finish>, callback);
  });
}

bool reportsBodyMarkup(const Reply& reply) {
  GVariant* body = g_dbus_message_get_body(reply.get());
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) return false;
  GVariant* list = g_variant_get_child_value(body, 0);
  bool found = false;
  const gsize count = g_variant_n_children(list);
  for (gsize i = 0; i < count && !found; ++i) {
    const char* capability = nullptr;
    // "&s" borrows the string from `list`, so it is compared before the list is released. For a
    // reply listing "actions" and "body-markup" the second pass finds the match and ends the loop.
    g_variant_get_child(list, i, "&s", &capability);
    found = std::strcmp(capability, "body-markup") == 0;
  }
  g_variant_unref(list);
  return found;
}

}  // namespace

DbusNotificationLayer::DbusNotificationLayer(std::string busAddress)
    : busAddress_(std::move(busAddress)) {}

DbusNotificationLayer::~DbusNotificationLayer() {
  *alive_ = false;
  // Without a connection there are no subscriptions either, since subscribe() runs only once
  // connection_ is set. They must be removed because their handlers hold a bare `this`.
  if (!connection_) return;
  for (guint subscription : subscriptions_)
    g_dbus_connection_signal_unsubscribe(connection_, subscription);
  g_object_unref(connection_);
}

Task<void> DbusNotificationLayer::initialize(ResponseCallback onResponse) {
  if (!onResponse_) onResponse_ = std::move(onResponse);
  co_return;
}

Task<GDBusConnection*> DbusNotificationLayer::connection() {
  if (connection_) co_return connection_;
  // A second caller waits for the first one's connection.
  if (connecting_) {
    // Waits on a local copy, because the first caller resets connecting_ before it sets the
    // signal.
    SyncSignal connecting = *connecting_;
    std::shared_ptr<bool> alive = alive_;
    co_await connecting;
    if (!*alive) throw std::runtime_error("notification layer gone");
    if (connection_) co_return connection_;
    throw std::runtime_error("no connection to the session bus");
  }
  SyncSignal connecting;
  connecting_ = connecting;
  std::shared_ptr<bool> alive = alive_;
  Task<Connected> connectingTo = connectTo(busAddress_);
  Connected connected = co_await connectingTo;
  // Checked before any member is touched; `connected` releases its own reference if the layer is
  // gone.
  if (!*alive) throw std::runtime_error("notification layer gone");
  // Cleared after a failure as well, so the next call makes a new attempt.
  connecting_.reset();
  if (connected.first) {
    // Takes a second reference for the layer, since `connected` drops its own when this coroutine
    // ends.
    connection_ = G_DBUS_CONNECTION(g_object_ref(connected.first.get()));
    subscribe();
  }
  // Set only after the connection and its subscriptions are in place, so a woken caller finds
  // either a usable connection or none and throws.
  connecting.set();
  if (!connection_)
    throw std::runtime_error("no connection to the session bus: " + connected.second);
  co_return connection_;
}

void DbusNotificationLayer::subscribe() {
  for (const char* member : {"ActionInvoked", "NotificationClosed", "ActivationToken"}) {
    // With the service's name as sender the bus delivers only its owner's signals.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, kBusName, kInterface, member, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char* sender, const char*, const char*, const char* member,
           GVariant* parameters, gpointer self) {
          static_cast<DbusNotificationLayer*>(self)->signalReceived(sender, member, parameters);
        },
        this, nullptr));
  }
}

Task<void> DbusNotificationLayer::show(int32_t id, std::string title,
                                       std::optional<std::string> body, std::string payload) {
  std::shared_ptr<bool> alive = alive_;
  GDBusConnection* bus = co_await connection();
  // Servers that read markup in the body would take "<", ">" and "&" of the text for tags.
  Reply capabilities = co_await callService(bus, "GetCapabilities", nullptr);
  // Also guards `bus`, a plain pointer that the layer's destructor may have released during the
  // wait.
  if (!*alive) co_return;
  std::string text = body.value_or("");
  // Escaped only for servers that parse markup; others would show the escape sequences to the
  // user.
  if (!text.empty() && reportsBodyMarkup(capabilities)) {
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    text = escaped;
    g_free(escaped);
  }
  const auto previous = serverIds_.find(id);
  // 0 asks the server for a new notification; any other number names the one to replace.
  const uint32_t replaces = previous == serverIds_.end() ? 0 : previous->second;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The action list is flat: each key is followed by its label.
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", kDefaultActionLabel);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // g_variant_new consumes both builders and returns a floating value that callService() hands to
  // the message. The final -1 leaves the expiry time to the server.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", kApplicationName, replaces, "",
                                       title.c_str(), text.c_str(), &actions, &hints, -1);
  Reply reply = co_await callService(bus, "Notify", parameters);
  if (!*alive) co_return;
  GVariant* answer = g_dbus_message_get_body(reply.get());
  if (!answer || !g_variant_is_of_type(answer, G_VARIANT_TYPE("(u)")))
    throw std::runtime_error("notification service Notify: unexpected reply");
  uint32_t serverId = 0;
  g_variant_get(answer, "(u)", &serverId);
  const char* sender = g_dbus_message_get_sender(reply.get());
  // If our id 7 was shown as 12 and the server answers 12, the entry is simply overwritten below.
  // If it answers 15, entry 12 is dropped here and 7 then maps to 15.
  if (replaces != 0 && replaces != serverId) shown_.erase(replaces);
  serverIds_[id] = serverId;
  shown_[serverId] = Shown{id, std::move(payload), sender ? sender : "", ""};
}

// The pointer refers into shown_ and is valid only until that entry is erased.
DbusNotificationLayer::Shown* DbusNotificationLayer::shownBy(const char* sender,
                                                             uint32_t serverId) {
  auto found = shown_.find(serverId);
  if (found == shown_.end()) return nullptr;
  // A server that left and came back numbers its notifications anew.
  if (!sender || found->second.server != sender) return nullptr;
  return &found->second;
}

void DbusNotificationLayer::forget(uint32_t serverId) {
  auto found = shown_.find(serverId);
  if (found == shown_.end()) return;
  auto mapped = serverIds_.find(found->second.id);
  // The mapping goes only if it still names this server id. Two overlapping first calls for id 7
  // may get 12 and 15; when 12 closes, 7 must keep pointing to 15.
  if (mapped != serverIds_.end() && mapped->second == serverId) serverIds_.erase(mapped);
  shown_.erase(found);
}

void DbusNotificationLayer::signalReceived(const char* sender, const char* member,
                                           GVariant* parameters) {
  if (std::strcmp(member, "NotificationClosed") == 0) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    uint32_t serverId = 0;
    uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &serverId, &reason);
    if (shownBy(sender, serverId)) forget(serverId);
    return;
  }
  // g_variant_get needs a matching type, so a signal of another shape is dropped before it is
  // read.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  uint32_t serverId = 0;
  const char* text = nullptr;
  g_variant_get(parameters, "(u&s)", &serverId, &text);
  Shown* shown = shownBy(sender, serverId);
  if (!shown) return;
  if (std::strcmp(member, "ActivationToken") == 0) {
    // Kept until the next ActionInvoked for this notification, so a token takes effect only when
    // it arrives before the action.
    shown->activationToken = text;
    return;
  }
  NotificationResponse response;
  if (std::strcmp(text, kDefaultAction) != 0) response.actionId = std::string(text);
  response.payload = shown->payload;
  // Moved out so that one token serves one response. The payload is copied instead, because the
  // entry stays until the server reports it closed and may be invoked again.
  response.activationToken = std::exchange(shown->activationToken, {});
  if (onResponse_) onResponse_(std::move(response));
}

}  // namespace quorvel
