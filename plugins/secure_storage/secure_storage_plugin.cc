#include "plugins/secure_storage/secure_storage_plugin.h"

#include <memory>

#include "plugins/secure_storage/libsecret_secure_storage.h"

namespace quorvel {

void registerSecureStoragePlugin(PluginRegistrar& registrar) {
  registrar.addFacade<SecureStorageFacade>(std::make_shared<LibsecretSecureStorage>());
}

}  // namespace quorvel
