/*
 * Serves a StatusNotifier item on the session bus and reports clicks, menu choices and the coming
 * or going of a host. The first setIcon starts a chain: the object is registered, its bus name
 * taken, the watcher looked for, the item registered there, and then the watcher is asked for a
 * host. A set bus_ marks that an item exists. Panels pull values through property(), so a new icon
 * or text is stored first and then announced by a signal. Clicks and choices wait in a queue for
 * an idle callback, while update() calls its listener directly. After destroy() a new setIcon
 * starts the chain again.
 */
#include "plugins/tray/status_notifier_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "toolkit/library_on_demand.h"

namespace quorvel {
namespace {

constexpr char kItemId[] = "app.quorvel.linux";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
// The menu server exports at this path and the Menu property names it, so both must use the same
// constant.
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// Name under which each menu entry carries its own copy of the item's key, read back in
// onMenuEntry.
constexpr char kKeyData[] = "quorvel-tray-key";

// GDBus checks calls and property reads against this description before it runs the callbacks. A
// property added here needs a value of the same type in property(), or it falls through to the
// empty string there.
constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The menu library's calls, bound on the first icon.
struct MenuCalls {
  // decltype takes each signature from the header without referring to the symbol, so the program
  // does not need to link against the library.
  decltype(&dbusmenu_server_new) newServer = nullptr;
  decltype(&dbusmenu_server_set_root) setRoot = nullptr;
  decltype(&dbusmenu_menuitem_new) newItem = nullptr;
  decltype(&dbusmenu_menuitem_take_children) takeChildren = nullptr;
  decltype(&dbusmenu_menuitem_child_append) append = nullptr;
  decltype(&dbusmenu_menuitem_property_set) setText = nullptr;
  decltype(&dbusmenu_menuitem_property_set_bool) setFlag = nullptr;
};

// The result of the first call is kept for the whole process: after a failed bind, later calls
// throw again without another attempt.
const MenuCalls& menuCalls(LibraryOnDemand& library) {
  static const std::optional<MenuCalls> calls = [&library]() -> std::optional<MenuCalls> {
    MenuCalls c;
    if (library.bind(c.newServer, "dbusmenu_server_new", c.setRoot, "dbusmenu_server_set_root",
                     c.newItem, "dbusmenu_menuitem_new", c.takeChildren,
                     "dbusmenu_menuitem_take_children", c.append, "dbusmenu_menuitem_child_append",
                     c.setText, "dbusmenu_menuitem_property_set", c.setFlag,
                     "dbusmenu_menuitem_property_set_bool")) {
      return c;
    }
    return std::nullopt;
  }();
  if (!calls) {
    throw std::runtime_error("the tray menu library could not be loaded: " + library.failure());
  }
  return *calls;
}

// The returned pointer belongs to the parsed node, which is therefore kept for the life of the
// process.
GDBusInterfaceInfo* itemInterface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return g_dbus_node_info_lookup_interface(node, kItemInterface);
}

// The picture as the item's pixmaps: ARGB32 in network byte order, one size (hosts scale it).
GVariant* pixmapsOf(const std::string& path) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!loaded)
    throw std::runtime_error("the icon could not be read: " + std::string(error->message));
  // Gives every picture four bytes per pixel, which the loop below relies on. Existing alpha is
  // kept, and FALSE means no colour is turned transparent.
  g_autoptr(GdkPixbuf) picture = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  // Rows in the pixbuf may be padded, so a source row starts at y * stride, while the output is
  // packed at width * 4 bytes per row.
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  std::string argb(static_cast<size_t>(width) * height * 4, '\0');
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* rgba = row + x * 4;
      // In a picture 22 pixels wide, the pixel x = 3, y = 1 goes to byte (1 * 22 + 3) * 4 = 100.
      // Its RGBA bytes 10, 20, 30, 255 are written as 255, 10, 20, 30, which is the same on any
      // byte order.
      char* out = argb.data() + (static_cast<size_t>(y) * width + x) * 4;
      out[0] = static_cast<char>(rgba[3]);
      out[1] = static_cast<char>(rgba[0]);
      out[2] = static_cast<char>(rgba[1]);
      out[3] = static_cast<char>(rgba[2]);
    }
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add_value(
      &builder,
      g_variant_new("(ii@ay)", width, height,
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1)));
  // Sinking the floating reference makes the caller an owner, so the value can be stored, handed
  // out many times and released with g_variant_unref.
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

GVariant* noPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::string folderOf(const std::string& path) {
  g_autofree char* folder = g_path_get_dirname(path.c_str());
  return folder;
}

}  // namespace

StatusNotifierTray::StatusNotifierTray(LibraryOnDemand& menuLibrary) : menuLibrary_(menuLibrary) {}

StatusNotifierTray::~StatusNotifierTray() { destroy(); }

bool StatusNotifierTray::setIcon(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    throw std::runtime_error("no icon file at " + path);
  }
  // Read before the old pixmaps are released: if this throws, the current icon and path stay as
  // they were.
  GVariant* pixmaps = pixmapsOf(path);
  if (pixmaps_) g_variant_unref(pixmaps_);
  pixmaps_ = pixmaps;
  iconPath_ = path;
  // If start() throws, bus_ stays null, and the next setIcon tries to start again.
  if (!bus_) {
    start();
  } else {
    emit("NewIcon");
  }
  return true;
}

// Sets bus_ only after the object is registered, so a failure up to that point leaves no half-made
// item behind.
void StatusNotifierTray::start() {
  // Called for its exception: without the menu library no item is put on the bus.
  menuCalls(menuLibrary_);
  g_autoptr(GError) error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) throw std::runtime_error("no session bus: " + std::string(error->message));
  static const GDBusInterfaceVTable vtable{onMethodCall, onGetProperty, nullptr, {}};
  // The object is served before the name is requested, so a panel that learns the name can read
  // the properties at once.
  const guint objectId = g_dbus_connection_register_object(bus, kItemPath, itemInterface(), &vtable,
                                                           this, nullptr, &error);
  if (!objectId) {
    g_object_unref(bus);
    throw std::runtime_error("the tray item could not be served: " + std::string(error->message));
  }
  bus_ = bus;
  objectId_ = objectId;
  cancellable_ = g_cancellable_new();
  // Counts starts in this process, so an item made after destroy() gets a new name. With process
  // id 4242 the first is org.kde.StatusNotifierItem-4242-1 and the next ends in -4242-2.
  static int items = 0;
  busName_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++items);
  // The null member lets every signal of the watcher through; onWatcherSignal picks out those
  // about hosts.
  watcherSignals_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onWatcherSignal, this, nullptr);
  // The watcher follows the item by its name: the item registers once the name is its own.
  nameId_ =
      g_bus_own_name_on_connection(bus_, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   onNameAcquired, onNameLost, this, nullptr);
}

// One text serves as both the title and the tooltip, hence the two signals. Throws if there is no
// icon yet.
void StatusNotifierTray::setToolTip(const std::string& text) {
  if (!bus_) throw std::runtime_error("no tray icon was made");
  title_ = text;
  emit("NewTitle");
  emit("NewToolTip");
}

void StatusNotifierTray::setContextMenu(const std::vector<TrayMenuItem>& items) {
  if (!bus_) throw std::runtime_error("no tray icon was made");
  const MenuCalls& calls = menuCalls(menuLibrary_);
  // The server is made with the first menu and kept until destroy(); until then the Menu property
  // answers "/".
  if (!menuServer_) {
    menuServer_ = G_OBJECT(calls.newServer(kMenuPath));
    menuRoot_ = calls.newItem();
    // A plain cast, because the library's own cast macro would call its type function, which is
    // not among the bound calls.
    calls.setRoot(reinterpret_cast<DbusmenuServer*>(menuServer_), menuRoot_);
    // The server holds its own reference to the root, so menuRoot_ stays valid just as long as
    // menuServer_ does.
    g_object_unref(menuRoot_);
  }
  // The entries change under the one root the server keeps (it tells hosts the layout changed);
  // a root replaced on the server would stay referenced by it.
  dropEntries();
  std::string first;
  for (const TrayMenuItem& item : items) {
    DbusmenuMenuitem* entry = calls.newItem();
    if (item.separator) {
      calls.setText(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      calls.setText(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
      // The entry owns this copy of the key and frees it with itself, so the items passed in need
      // not outlive the call.
      g_object_set_data_full(G_OBJECT(entry), kKeyData, g_strdup(item.key.c_str()), g_free);
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(onMenuEntry),
                       this);
      // Remembers the first non-empty key of an entry that is not a separator, for
      // SecondaryActivate. A separator followed by "show" and "quit" gives "show"; whether the
      // entry is enabled plays no part.
      if (first.empty()) first = item.key;
    }
    calls.setFlag(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
    calls.append(menuRoot_, entry);
    g_object_unref(entry);
  }
  firstKey_ = first;
}

// Needs a menuRoot_. Handlers are disconnected before the references are dropped, since another
// holder may keep an entry alive and still activate it.
void StatusNotifierTray::dropEntries() {
  GList* entries = menuCalls(menuLibrary_).takeChildren(menuRoot_);
  for (GList* entry = entries; entry; entry = entry->next) {
    g_signal_handlers_disconnect_by_data(entry->data, this);
  }
  g_list_free_full(entries, g_object_unref);
}

// May be called repeatedly or without an icon, as each step checks its own handle. The listeners
// are kept, and no kHostLost is sent.
void StatusNotifierTray::destroy() {
  // Cancelled first: replies still under way then finish with a cancelled error, and their
  // callbacks return before touching this object, which may be gone by then.
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
  g_clear_handle_id(&watchId_, g_bus_unwatch_name);
  g_clear_handle_id(&nameId_, g_bus_unown_name);
  if (bus_) {
    if (watcherSignals_) g_dbus_connection_signal_unsubscribe(bus_, watcherSignals_);
    if (objectId_) g_dbus_connection_unregister_object(bus_, objectId_);
    g_clear_object(&bus_);
  }
  watcherSignals_ = objectId_ = 0;
  // The old menu's entries must not call back into an item that is gone.
  if (menuRoot_) dropEntries();
  menuRoot_ = nullptr;
  g_clear_object(&menuServer_);
  // The queued events hold a bare pointer to this object, so both the idle source and the queue
  // have to go.
  g_clear_handle_id(&idleId_, g_source_remove);
  pending_.clear();
  if (pixmaps_) g_variant_unref(pixmaps_);
  pixmaps_ = nullptr;
  registered_ = hostRegistered_ = false;
}

void StatusNotifierTray::emit(const char* signal, GVariant* parameters) {
  if (!bus_) return;
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, parameters,
                                nullptr);
}

// Each returned value passes to GDBus, which releases it. That is why the stored pixmaps are given
// out with an extra reference, while the others are new values.
GVariant* StatusNotifierTray::property(const char* name) const {
  const std::string_view n(name);
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(kItemId);
  if (n == "Title") return g_variant_new_string(title_.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // The picture by its path for hosts that read names only, and its pixels for the rest.
  if (n == "IconName") return g_variant_new_string(iconPath_.c_str());
  if (n == "IconThemePath") return g_variant_new_string(folderOf(iconPath_).c_str());
  if (n == "IconPixmap") return pixmaps_ ? g_variant_ref(pixmaps_) : noPixmaps();
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return noPixmaps();
  if (n == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", noPixmaps(), title_.c_str(), "");
  }
  // Not a menu only: a left click is Activate, which shows the window.
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // An object path cannot be empty, so "/" stands for no menu.
  if (n == "Menu") return g_variant_new_object_path(menuServer_ ? kMenuPath : "/");
  // The remaining declared properties, the overlay and attention names, are strings and are left
  // empty.
  return g_variant_new_string("");
}

// Runs each time a watcher appears, so the item registers again after the watcher restarts.
void StatusNotifierTray::registerWithWatcher() {
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", busName_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, onRegistered, this);
}

void StatusNotifierTray::refreshHost() {
  if (!bus_) return;
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                         onHostAnswer, this);
}

// Tells the listener only when the combined state changes. Registered without a host is still not
// connected and sends nothing; the host's arrival then sends kHostAppeared, and losing either one
// sends kHostLost. Both flags are stored first, so hostConnected() is already right inside the
// listener.
void StatusNotifierTray::update(bool registered, bool hostRegistered) {
  const bool before = hostConnected();
  registered_ = registered;
  hostRegistered_ = hostRegistered;
  const bool now = hostConnected();
  if (now != before && eventListener_) {
    eventListener_(now ? TrayEvent::kHostAppeared : TrayEvent::kHostLost);
  }
}

// Events that arrive before the idle callback runs share one source and keep their order.
void StatusNotifierTray::deliver(std::function<void()> event) {
  pending_.push_back(std::move(event));
  if (!idleId_) idleId_ = g_idle_add(onIdle, this);
}

gboolean StatusNotifierTray::onIdle(gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  // Cleared before the events run: an event may queue another, which needs a new source, and
  // destroy() must not remove the source that is running.
  self->idleId_ = 0;
  // The queue is moved out, so events added meanwhile cannot disturb the loop and wait for the
  // next idle run.
  auto events = std::exchange(self->pending_, {});
  for (auto& event : events) {
    event();
    // An event that removed the item drops the ones after it.
    if (!self->bus_) break;
  }
  return G_SOURCE_REMOVE;
}

void StatusNotifierTray::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant*,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  const std::string_view m(method);
  // Answered before anything else, so the panel does not wait for the listeners. Scroll gets the
  // same empty reply and no event.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  auto send = [self](TrayEvent event) {
    self->deliver([self, event] {
      if (self->eventListener_) self->eventListener_(event);
    });
  };
  if (m == "Activate") {
    send(TrayEvent::kIconLeftPressed);
  } else if (m == "ContextMenu") {
    send(TrayEvent::kIconRightPressed);
  } else if (m == "SecondaryActivate" && !self->firstKey_.empty()) {
    // The key is copied now, so a menu set before the idle callback runs does not change what was
    // chosen.
    self->deliver([self, key = self->firstKey_] {
      if (self->menuListener_) self->menuListener_(key);
    });
  }
}

GVariant* StatusNotifierTray::onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                            const char* name, GError**, gpointer data) {
  return static_cast<StatusNotifierTray*>(data)->property(name);
}

void StatusNotifierTray::onNameAcquired(GDBusConnection* bus, const char*, gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  // A watch that is already running is kept, so the item does not register twice with one watcher.
  if (self->watchId_) return;
  self->watchId_ =
      g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     onWatcherAppeared, onWatcherVanished, self, nullptr);
}

// Also runs when the name could not be taken at all. Without its name the item must not register,
// so the watch ends; acquiring the name later starts a new one.
void StatusNotifierTray::onNameLost(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  g_clear_handle_id(&self->watchId_, g_bus_unwatch_name);
  self->update(false, false);
}

void StatusNotifierTray::onWatcherAppeared(GDBusConnection*, const char*, const char*,
                                           gpointer data) {
  static_cast<StatusNotifierTray*>(data)->registerWithWatcher();
}

void StatusNotifierTray::onWatcherVanished(GDBusConnection*, const char*, gpointer data) {
  static_cast<StatusNotifierTray*>(data)->update(false, false);
}

void StatusNotifierTray::onWatcherSignal(GDBusConnection*, const char*, const char*, const char*,
                                         const char* member, GVariant*, gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  // The prefix covers hosts both coming and going, so the current state is asked for instead of
  // read from the signal. Before registration there is no need, as onRegistered asks itself.
  if (self->registered_ && g_str_has_prefix(member, "StatusNotifierHost")) self->refreshHost();
}

void StatusNotifierTray::onRegistered(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Has to precede any use of data, which may point to a destroyed object after a cancel.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<StatusNotifierTray*>(data);
  self->update(reply != nullptr, self->hostRegistered_);
  if (reply) self->refreshHost();
}

void StatusNotifierTray::onHostAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<StatusNotifierTray*>(data);
  // An error or a value that is not a boolean counts as no host.
  bool registered = false;
  if (reply) {
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(reply, "(v)", &value);
    registered =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  }
  // registered_ is read now and not when the question was sent, so an answer arriving after the
  // watcher vanished does not mark the item as registered.
  self->update(self->registered_, registered);
}

void StatusNotifierTray::onMenuEntry(GObject* entry, guint, gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  const char* key = static_cast<const char*>(g_object_get_data(entry, kKeyData));
  // The key is copied out of the entry, which a new menu may release before the event runs.
  self->deliver([self, chosen = std::string(key ? key : "")] {
    if (self->menuListener_) self->menuListener_(chosen);
  });
}

}  // namespace quorvel
