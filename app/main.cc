// Entry of libapp.so; the toolkit view loads this library and calls the entry.
#include <glibmm/exception.h>

#include <stdexcept>

#include "app/bootstrap/app_bootstrap.h"
#include "app/bootstrap/app_holders.h"
#include "app/bootstrap/store_boxes.h"
#include "app/common/note_body/note_image_encoder.h"
#include "app/common/time/time_zone.h"
#include "app/services/calendar/google/google_oauth_desktop.h"
#include "app/services/desktop/desktop_integration_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/list_background_picker_assets.h"
#include "app/ui/components/common/pointer_hits.h"
#include "app/ui/shell/window_lifecycle.h"
#include "app/ui/shell/window_placement.h"
#include "app/ui/views/root/app_start.h"
#include "app/vurn/vurn_impl.h"
#include "toolkit/app_entry.h"
#include "toolkit/error_reporting.h"
#include "toolkit/toolkit_project.h"

namespace quorvel {
namespace {

// Runs once the window has gone: what was written last reaches the disk and the store lets go of
// its files (a later start finds no stale locks).
void endApplication(AppHolders& holders) {
  preferenceStore().flush();
  vurn::VurnImpl& store = holders.store();
  // A box still being read on a worker (a window closed right after its first page) is let
  // finish: the process's statics go after this.
  store.waitForReads();
  for (const BoxDescriptor& box : storeBoxes()) {
    // One box that fails to close keeps none of the others open.
    try {
      if (auto* open = store.getBoxWithoutCheckInternal(box.name)) open->close();
    } catch (...) {
      reportException(std::string("while closing the box ") + box.name);
    }
  }
}

}  // namespace
}  // namespace quorvel

// Runs on the thread that loaded the library, while the toolkit starts on the main thread: what
// the entry would otherwise read first. Nothing of the toolkit's types: registering them here
// while the main thread initialises a class deadlocks both in the type system's locks (a class
// initialiser waits for a type this thread registers, which waits for the class lock).
extern "C" __attribute__((visibility("default"))) void quorvel_app_prepare() noexcept {
  try {
    static_cast<void>(quorvel::deviceTimeZone());
  } catch (...) {
    quorvel::reportException("while preparing the application");
  }
}

extern "C" __attribute__((visibility("default"))) void quorvel_app_entry(
    ToolkitView* view, const char* const* /*arguments*/) try {
  using namespace quorvel;
  ui::prepareToolkitBindings();
  PlatformSecureStore::usePluginRegistry(&toolkit_view_get_plugin_registry(view));
  useGoogleSignInRegistry(&toolkit_view_get_plugin_registry(view));
  ui::useDesktopFacades(&toolkit_view_get_plugin_registry(view));
  ui::usePointerHitTest();
  ui::showHintsWhileFocused();
  ui::keepTabStopsOnControls();
  useNoteImageCodecs(&toolkit_view_get_plugin_registry(view));
  useDesktopIntegration(&toolkit_view_get_plugin_registry(view),
                        toolkit_view_get_project(view).assetsPath());
  AppBootstrap::useBundledFonts(toolkit_view_get_project(view).assetsPath());
  ui::setListBackgroundsDirectory(toolkit_view_get_project(view).assetsPath() + "/backgrounds");
  // Before the window is first shown, so it opens where it was left.
  ui::keepWindowPlacement(GTK_WIDGET(view), preferenceStore());
  // The holders live for the whole process.
  static AppHolders* holders = new AppHolders();
  ui::watchWindowLifecycle(GTK_WIDGET(view), holders->lifecycle());
  GtkWidget* root = ui::createApplicationRoot(
      *holders,
      [view](std::function<void()> callback) {
        toolkit_view_add_post_frame_callback(view, std::move(callback));
      },
      [view] { toolkit_view_start_over(view); });
  toolkit_view_set_content(view, root);
  // Every way out ends here: the window closed without a tray, "Quit" in the tray and the end
  // signals (log-out) all destroy the window, and with it the view.
  toolkit_view_add_closing_callback(view, [root] { ui::windowClosing(root); });
  toolkit_view_add_shutdown_callback(view, [] { endApplication(*holders); });
} catch (const Glib::Exception& error) {
  // The toolkit reports standard exceptions with their text, anything else as unknown.
  throw std::runtime_error(error.what());
}
