#include <memory>

#include "plugins/secure_storage/libsecret_secure_storage.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/secure_storage_facade.h"

namespace quorvel::testing {
namespace {

class SecureStoragePluginTest : public PluginTest {};

// What the secret service does with the facade is for the dbus tests; here: the host's plugin
// registration puts the libsecret facade where the application looks for it.
TEST_F(SecureStoragePluginTest, RegistersTheLibsecretFacade) {
  auto facade = registerPlugin<SecureStorageFacade>(registerSecureStoragePlugin);
  ASSERT_NE(facade, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LibsecretSecureStorage>(facade), nullptr);
}

}  // namespace
}  // namespace quorvel::testing
