// Entry of libapp.so; the toolkit view loads this library and calls the entry.
#include "app/bootstrap/app_holders.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/ui/views/app_start.h"
#include "toolkit/app_entry.h"

extern "C" __attribute__((visibility("default"))) void quorvel_app_entry(
    ToolkitView* view, const char* const* /*arguments*/) {
  using namespace quorvel;
  PlatformSecureStore::usePluginRegistry(&toolkit_view_get_plugin_registry(view));
  // The holders live for the whole process.
  static AppHolders* holders = new AppHolders();
  GtkWidget* root = ui::createApplicationRoot(*holders, [view](std::function<void()> callback) {
    toolkit_view_add_post_frame_callback(view, std::move(callback));
  });
  toolkit_view_set_content(view, root);
}
