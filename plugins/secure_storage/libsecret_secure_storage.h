#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/facades/secure_storage_facade.h"
#include "toolkit/library_on_demand.h"

namespace quorvel {

// The secret service library, loaded on the first call below.
LibraryOnDemand& secretServiceLibrary();

// SecureStorageFacade over libsecret: one item per key in the default collection, under the
// application's schema with the key as its attribute. Calls are asynchronous and complete on the
// thread-default main context of the caller. Reads, writes and deletes wait until the default
// collection is open, asking the service to unlock it (the desktop prompts the user, once for all
// of them): a locked collection is a failure, never an absent value, and after a dismissed
// prompt they fail without asking again until `unlock`. Needs no display (no GTK here), so tests
// use it directly.
class LibsecretSecureStorage final : public SecureStorageFacade {
 public:
  static constexpr const char* kSchemaName = "app.quorvel.linux.Secret";
  static constexpr const char* kKeyAttribute = "key";

  // The one unlock prompt at a time, and whether the user dismissed the last one.
  struct UnlockState {
    bool prompting = false;
    bool dismissed = false;
    std::vector<std::function<void(Error)>> waiters;
  };

  LibsecretSecureStorage();

  void read(const std::string& key,
            std::function<void(std::optional<std::string> value, Error error)> done) override;
  void containsKey(const std::string& key,
                   std::function<void(bool contains, Error error)> done) override;
  void write(const std::string& key, const std::string& value,
             std::function<void(Error error)> done) override;
  void remove(const std::string& key, std::function<void(Error error)> done) override;
  void unlock(std::function<void(Error error)> done) override;

 private:
  // The calls themselves, once the collection is open.
  static void lookup(const std::string& key,
                     std::function<void(std::optional<std::string> value, Error error)> done);
  static void store(const std::string& key, const std::string& value,
                    std::function<void(Error error)> done);
  static void clear(const std::string& key, std::function<void(Error error)> done);

  std::shared_ptr<UnlockState> unlock_;
};

}  // namespace quorvel
