#include "plugins/tray/tray_plugin.h"

#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "toolkit/facades/tray_facade.h"
#include "toolkit/library_on_demand.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

constexpr char kIndicatorId[] = "app.quorvel.linux";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

LibraryOnDemand& indicatorLibrary() {
  static LibraryOnDemand library("libayatana-appindicator3.so.1");
  return library;
}

// The indicator library's calls, loaded on the first icon: the library and the menu libraries
// below it are not needed for the window's first frame (the plugin loads them after it).
struct IndicatorCalls {
  decltype(&app_indicator_new) create = nullptr;
  decltype(&app_indicator_set_status) setStatus = nullptr;
  decltype(&app_indicator_set_icon_full) setIcon = nullptr;
  decltype(&app_indicator_set_title) setTitle = nullptr;
  decltype(&app_indicator_set_menu) setMenu = nullptr;
  decltype(&app_indicator_set_secondary_activate_target) setSecondaryTarget = nullptr;
};

const IndicatorCalls& indicatorCalls() {
  static const std::optional<IndicatorCalls> calls = []() -> std::optional<IndicatorCalls> {
    IndicatorCalls c;
    if (indicatorLibrary().bind(
            c.create, "app_indicator_new", c.setStatus, "app_indicator_set_status", c.setIcon,
            "app_indicator_set_icon_full", c.setTitle, "app_indicator_set_title", c.setMenu,
            "app_indicator_set_menu", c.setSecondaryTarget,
            "app_indicator_set_secondary_activate_target")) {
      return c;
    }
    return std::nullopt;
  }();
  if (!calls) {
    throw std::runtime_error("the tray library could not be loaded: " +
                             indicatorLibrary().failure());
  }
  return *calls;
}

// The indicator registers with the desktop's StatusNotifier watcher; an icon counts as seen only
// while the watcher also says a host (a panel that draws items) is registered, since a watcher
// alone shows nothing.
class AyatanaTray final : public TrayFacade {
 public:
  ~AyatanaTray() override { destroy(); }

  bool setIcon(const std::string& path) override {
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
      throw std::runtime_error("no icon file at " + path);
    }
    const IndicatorCalls& calls = indicatorCalls();
    if (!indicator_) {
      indicator_ =
          calls.create(kIndicatorId, path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
      g_signal_connect(indicator_, "connection-changed", G_CALLBACK(onConnectionChanged), this);
      calls.setStatus(indicator_, APP_INDICATOR_STATUS_ACTIVE);
      watchHost();
    } else {
      calls.setIcon(indicator_, path.c_str(), nullptr);
    }
    return true;
  }

  void setToolTip(const std::string& text) override {
    // The item's title is what hosts show on hover; the library offers no tooltip of its own.
    indicatorCalls().setTitle(requireIndicator(), text.c_str());
  }

  void setContextMenu(const std::vector<TrayMenuItem>& items) override {
    AppIndicator* indicator = requireIndicator();
    GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    GtkWidget* first = nullptr;
    for (const TrayMenuItem& item : items) {
      GtkWidget* widget = item.separator ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      if (!item.separator) {
        g_object_set_data_full(G_OBJECT(widget), "quorvel-tray-key", g_strdup(item.key.c_str()),
                               g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(onActivate), this);
        if (!first) first = widget;
      }
      gtk_widget_show(widget);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    indicatorCalls().setMenu(indicator, GTK_MENU(menu));
    indicatorCalls().setSecondaryTarget(indicator, first);
    dropMenu();
    menu_ = menu;
  }

  // The host opens the menu itself on a click; there is nothing to pop up from here.
  void popUpContextMenu() override {}

  void destroy() override {
    if (cancellable_) {
      g_cancellable_cancel(cancellable_);
      g_clear_object(&cancellable_);
    }
    if (bus_) {
      if (hostSignals_) g_dbus_connection_signal_unsubscribe(bus_, hostSignals_);
      hostSignals_ = 0;
      g_clear_object(&bus_);
    }
    g_clear_handle_id(&pendingKey_, g_source_remove);
    if (indicator_) {
      g_signal_handlers_disconnect_by_data(indicator_, this);
      g_clear_object(&indicator_);
    }
    dropMenu();
    connected_ = hostRegistered_ = false;
  }

  bool hostConnected() const override { return connected_ && hostRegistered_; }

  void setEventListener(std::function<void(TrayEvent)> listener) override {
    eventListener_ = std::move(listener);
  }
  void setMenuListener(std::function<void(const std::string&)> listener) override {
    menuListener_ = std::move(listener);
  }

 private:
  void dropMenu() {
    if (!menu_) return;
    gtk_widget_destroy(menu_);
    g_clear_object(&menu_);
  }

  AppIndicator* requireIndicator() const {
    if (!indicator_) throw std::runtime_error("no tray icon was made");
    return indicator_;
  }

  void watchHost() {
    cancellable_ = g_cancellable_new();
    g_autoptr(GError) error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) return;
    hostSignals_ = g_dbus_connection_signal_subscribe(
        bus_, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onWatcherSignal, this, nullptr);
  }

  // Asks the watcher again whether a host is registered.
  void refreshHost() {
    if (!bus_) return;
    g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", kWatcherName,
                                                "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           onHostAnswer, this);
  }

  void update(bool connected, bool hostRegistered) {
    const bool before = hostConnected();
    connected_ = connected;
    hostRegistered_ = hostRegistered;
    const bool now = hostConnected();
    if (now != before && eventListener_) {
      eventListener_(now ? TrayEvent::kHostAppeared : TrayEvent::kHostLost);
    }
  }

  static void onConnectionChanged(AppIndicator*, gboolean connected, gpointer data) {
    auto* self = static_cast<AyatanaTray*>(data);
    self->update(connected, self->hostRegistered_);
    if (connected) self->refreshHost();
  }

  static void onWatcherSignal(GDBusConnection*, const char*, const char*, const char*,
                              const char* member, GVariant*, gpointer data) {
    if (g_str_has_prefix(member, "StatusNotifierHost")) static_cast<AyatanaTray*>(data)->refreshHost();
  }

  static void onHostAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<AyatanaTray*>(data);
    bool registered = false;
    if (reply) {
      g_autoptr(GVariant) value = nullptr;
      g_variant_get(reply, "(v)", &value);
      registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(value);
    }
    self->update(self->connected_, registered);
  }

  // Handed on from the main loop: the listener may remove the menu whose item is activating.
  static void onActivate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<AyatanaTray*>(data);
    self->chosenKey_ = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quorvel-tray-key"));
    g_clear_handle_id(&self->pendingKey_, g_source_remove);
    self->pendingKey_ = g_idle_add(deliverKey, self);
  }

  static gboolean deliverKey(gpointer data) {
    auto* self = static_cast<AyatanaTray*>(data);
    self->pendingKey_ = 0;
    const std::string key = self->chosenKey_;
    if (self->menuListener_) self->menuListener_(key);
    return G_SOURCE_REMOVE;
  }

  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  guint hostSignals_ = 0;
  guint pendingKey_ = 0;
  std::string chosenKey_;
  bool connected_ = false;
  bool hostRegistered_ = false;
  std::function<void(TrayEvent)> eventListener_;
  std::function<void(const std::string&)> menuListener_;
};

}  // namespace

void registerTrayPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<TrayFacade>(std::make_shared<AyatanaTray>());
  // Loaded once the start is over (a load on another thread holds up every thread the start
  // makes), unless an icon is asked for before.
  toolkit_view_add_after_start_callback(registrar.view(),
                                        [] { indicatorLibrary().loadInBackground(); });
}

}  // namespace quorvel
