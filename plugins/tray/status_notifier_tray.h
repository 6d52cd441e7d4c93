#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/facades/tray_facade.h"

typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace quorvel {

class LibraryOnDemand;

// The tray icon as a StatusNotifier item served on the session bus: its properties and the
// Activate, SecondaryActivate and ContextMenu calls a panel makes on clicks, and the menu exported
// through the dbusmenu library. The item registers with the desktop's StatusNotifier watcher
// whenever one is on the bus; it counts as shown only while the watcher also says a host (a panel
// that draws items) is registered, since a watcher alone shows nothing.
class StatusNotifierTray final : public TrayFacade {
 public:
  // The menu library's file is opened on the first icon, or earlier through `library`.
  explicit StatusNotifierTray(LibraryOnDemand& menuLibrary);
  ~StatusNotifierTray() override;
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  bool setIcon(const std::string& path) override;
  void setToolTip(const std::string& text) override;
  void setContextMenu(const std::vector<TrayMenuItem>& items) override;
  // The host opens the exported menu itself on a click; there is nothing to pop up from here.
  void popUpContextMenu() override {}
  void destroy() override;
  bool hostConnected() const override { return registered_ && hostRegistered_; }
  void setEventListener(std::function<void(TrayEvent)> listener) override {
    eventListener_ = std::move(listener);
  }
  void setMenuListener(std::function<void(const std::string&)> listener) override {
    menuListener_ = std::move(listener);
  }

  // The bus name the item is served under.
  const std::string& busName() const { return busName_; }

 private:
  void start();
  // Takes the menu's entries off its root; their choices no longer reach this item.
  void dropEntries();
  void emit(const char* signal, GVariant* parameters = nullptr);
  GVariant* property(const char* name) const;
  void registerWithWatcher();
  void refreshHost();
  void update(bool registered, bool hostRegistered);
  // Clicks and chosen entries reach the listeners from the main loop: a listener may remove the
  // item whose call or menu entry is being handled.
  void deliver(std::function<void()> event);

  static void onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char* name, GError** error, gpointer data);
  static void onNameAcquired(GDBusConnection* bus, const char*, gpointer data);
  static void onNameLost(GDBusConnection*, const char*, gpointer data);
  static void onWatcherAppeared(GDBusConnection*, const char*, const char*, gpointer data);
  static void onWatcherVanished(GDBusConnection*, const char*, gpointer data);
  static void onWatcherSignal(GDBusConnection*, const char*, const char*, const char*,
                              const char* member, GVariant*, gpointer data);
  static void onRegistered(GObject* source, GAsyncResult* result, gpointer data);
  static void onHostAnswer(GObject* source, GAsyncResult* result, gpointer data);
  static void onMenuEntry(GObject* entry, guint timestamp, gpointer data);
  static gboolean onIdle(gpointer data);

  LibraryOnDemand& menuLibrary_;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string busName_;
  guint objectId_ = 0;
  guint nameId_ = 0;
  guint watchId_ = 0;
  guint watcherSignals_ = 0;
  GObject* menuServer_ = nullptr;
  DbusmenuMenuitem* menuRoot_ = nullptr;  // held by the server
  GVariant* pixmaps_ = nullptr;           // a(iiay), floating reference sunk
  std::string iconPath_;
  std::string title_;
  std::string firstKey_;
  bool registered_ = false;
  bool hostRegistered_ = false;
  guint idleId_ = 0;
  std::vector<std::function<void()>> pending_;
  std::function<void(TrayEvent)> eventListener_;
  std::function<void(const std::string&)> menuListener_;
};

}  // namespace quorvel
