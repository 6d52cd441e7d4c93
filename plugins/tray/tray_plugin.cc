#include "plugins/tray/tray_plugin.h"

#include <memory>

#include "plugins/tray/status_notifier_tray.h"
#include "toolkit/facades/tray_facade.h"
#include "toolkit/library_on_demand.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

LibraryOnDemand& menuLibrary() {
  static LibraryOnDemand library("libdbusmenu-glib.so.4");
  return library;
}

}  // namespace

void registerTrayPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<TrayFacade>(std::make_shared<StatusNotifierTray>(menuLibrary()));
  // Loaded once the start is over (a load on another thread holds up every thread the start
  // makes), unless an icon is asked for before.
  toolkit_view_add_after_start_callback(registrar.view(), [] { menuLibrary().loadInBackground(); });
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerTrayPlugin)
