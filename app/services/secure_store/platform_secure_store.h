#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/async/task.h"
#include "app/services/secure_store/key_sequencer.h"
#include "app/services/secure_store/secure_store_exception.h"

namespace quorvel {

class PluginRegistry;
class SecureStorageFacade;

// The one place for secrets: text values under text keys in the platform secret service, found
// through the plugin registry. Without a usable service the values live in this process only; a
// secret is never written to the preference store. Values an earlier version left in the
// preferences under the same key are still read, and move into the service once it works.
// Operations on one key run one after another in call order. Main thread only.
class PlatformSecureStore {
 public:
  enum class Availability { unknown, available, unavailable };

  // Set in the environment of test runs that must never reach the platform service.
  static constexpr const char* kTestRunnerVariable = "QUORVEL_TEST_RUNNER";
  static constexpr const char* kProbeKey = "secure_store_probe";

  // `registry` is where the facade is looked up when the store first probes; null: no plugins.
  // The store starts unavailable when `underTestRunner`.
  explicit PlatformSecureStore(const PluginRegistry* registry,
                               bool underTestRunner = runsUnderTestRunner());
  PlatformSecureStore(const PlatformSecureStore&) = delete;
  PlatformSecureStore& operator=(const PlatformSecureStore&) = delete;

  // The process-wide store, created on first use over the registry given to usePluginRegistry.
  static PlatformSecureStore& instance();
  // The registry of the view, set by the entry before anything reads a secret.
  static void usePluginRegistry(const PluginRegistry* registry);
  // Replaces the process-wide store (tests); returns the previous one.
  static std::shared_ptr<PlatformSecureStore> setInstance(
      std::shared_ptr<PlatformSecureStore> store);
  static bool runsUnderTestRunner();

  // The stored value, or none. Throws SecureStoreException when the service fails and neither a
  // value of this process nor a legacy copy can stand in.
  Task<std::optional<std::string>> read(std::string key);
  Task<void> write(std::string key, std::string value);
  // Deletes the key everywhere it may be kept (the `delete` operation of the store).
  Task<void> remove(std::string key);
  // Asks the service to open its storage, prompting the user when it is locked; reads after a
  // dismissed prompt fail without asking again until this is called. True when it is open.
  Task<bool> unlock();

  Availability availability() const { return availability_; }
  // True when the value of `key` lives in this process only (no usable service, or its write
  // failed): a restart will not find it.
  bool keptForThisRunOnly(std::string_view key) const { return processValues_.count(key) > 0; }

 private:
  Task<std::optional<std::string>> readInTurn(std::string key, KeySequencer::Turn turn);
  Task<void> writeInTurn(std::string key, std::string value, KeySequencer::Turn turn);
  Task<void> removeInTurn(std::string key, KeySequencer::Turn turn);
  Task<void> storeValue(std::string key, std::string value);
  Task<void> probe();
  std::optional<std::string> processOrLegacyValue(const std::string& key) const;
  void reportServiceFailure();

  using FacadeSource = std::function<std::shared_ptr<SecureStorageFacade>()>;
  PlatformSecureStore(FacadeSource facadeSource, bool underTestRunner);

  FacadeSource facadeSource_;
  Availability availability_;
  bool failureReported_ = false;
  std::map<std::string, std::string, std::less<>> processValues_;
  KeySequencer sequencer_;
};

}  // namespace quorvel
