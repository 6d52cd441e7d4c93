#include "plugins/secure_storage/secure_storage_plugin.h"

#include <memory>

#include "plugins/secure_storage/libsecret_secure_storage.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {

void registerSecureStoragePlugin(PluginRegistrar& registrar) {
  registrar.addFacade<SecureStorageFacade>(std::make_shared<LibsecretSecureStorage>());
  // Loaded once the start is over (a load on another thread holds up every thread the start
  // makes), unless a secret is asked for before.
  toolkit_view_add_after_start_callback(registrar.view(),
                                        [] { secretServiceLibrary().loadInBackground(); });
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerSecureStoragePlugin)
