/*
 * Runs secret operations as coroutines against the secret service and falls back to a map in
 * memory when the service cannot take or give a value. read, write and remove take the key's turn
 * in a plain function, then hand it to a coroutine that waits for earlier turns, has probe settle
 * availability_ and goes by the result. The facade's callbacks become awaitable through
 * callFacade. Legacy copies in the preferences are looked at last. The coroutines reach the store
 * through this, so it has to outlive its tasks.
 */
#include "app/services/secure_store/platform_secure_store.h"

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/common/debug_log.h"
#include "app/common/text/number_text.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/facade_call.h"
#include "toolkit/facades/secure_storage_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel {

namespace {

using Error = SecureStorageFacade::Error;
using ReadAnswer = std::pair<std::optional<std::string>, Error>;
using ContainsAnswer = std::pair<bool, Error>;

// Null until usePluginRegistry is called. A probe that runs before that finds no facade and marks
// the store unavailable for the rest of its life.
const PluginRegistry*& sharedRegistry() {
  static const PluginRegistry* registry = nullptr;
  return registry;
}

std::shared_ptr<PlatformSecureStore>& sharedSecureStore() {
  static std::shared_ptr<PlatformSecureStore> store;
  return store;
}

// The text of a stored preference, as an earlier version would have written it.
std::string preferenceText(const PreferenceValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
          // A list of "a" and "b" gives "[a, b]"; an empty list gives "[]", which legacyCopy still
          // counts as a value.
          std::string text = "[";
          for (size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + v[i];
          return text + "]";
        } else if constexpr (std::is_same_v<V, double>) {
          // The six digits of the C locale's text, with a point whatever the desktop's locale.
          return formatFixedNumber(v, 6);
        } else {
          return std::to_string(v);
        }
      },
      value);
}

// An empty text counts as no copy, so it is neither returned to a reader nor moved into the
// service.
std::optional<std::string> legacyCopy(const std::string& key) {
  auto value = preferenceStore().get(key);
  if (!value) return std::nullopt;
  std::string text = preferenceText(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

void removeLegacyCopy(const std::string& key) {
  auto& preferences = preferenceStore();
  if (preferences.containsKey(key)) preferences.remove(key);
}

// The facade's calls as tasks. Plain functions, so that no callback object is a temporary of a
// co_await expression.
Task<ReadAnswer> readFromService(std::shared_ptr<SecureStorageFacade> facade, std::string key) {
  // The facade answers with two arguments while callFacade waits for one result, so the callback
  // packs them into a pair.
  return callFacade<ReadAnswer>([facade, key](std::function<void(ReadAnswer)> done) {
    facade->read(key, [done = std::move(done)](std::optional<std::string> value, Error error) {
      done({std::move(value), std::move(error)});
    });
  });
}

Task<ContainsAnswer> containsInService(std::shared_ptr<SecureStorageFacade> facade,
                                       std::string key) {
  return callFacade<ContainsAnswer>([facade, key](std::function<void(ContainsAnswer)> done) {
    facade->containsKey(key, [done = std::move(done)](bool contains, Error error) {
      done({contains, std::move(error)});
    });
  });
}

Task<Error> writeToService(std::shared_ptr<SecureStorageFacade> facade, std::string key,
                           std::string value) {
  return callFacade<Error>([facade, key, value](std::function<void(Error)> done) {
    facade->write(key, value, std::move(done));
  });
}

Task<Error> unlockService(std::shared_ptr<SecureStorageFacade> facade) {
  return callFacade<Error>(
      [facade](std::function<void(Error)> done) { facade->unlock(std::move(done)); });
}

Task<Error> removeFromService(std::shared_ptr<SecureStorageFacade> facade, std::string key) {
  return callFacade<Error>(
      [facade, key](std::function<void(Error)> done) { facade->remove(key, std::move(done)); });
}

}  // namespace

PlatformSecureStore::PlatformSecureStore(const PluginRegistry* registry, bool underTestRunner)
    : PlatformSecureStore(
          [registry]() -> std::shared_ptr<SecureStorageFacade> {
            // Runs for each service call, not just for the probe, so the registry has to stay
            // valid and keep its facade for as long as the store is in use.
            return registry ? registry->find<SecureStorageFacade>() : nullptr;
          },
          underTestRunner) {}

// Starting as unavailable makes probe return at once, so the facade source is never asked and
// written values stay in processValues_.
PlatformSecureStore::PlatformSecureStore(FacadeSource facadeSource, bool underTestRunner)
    : facadeSource_(std::move(facadeSource)),
      availability_(underTestRunner ? Availability::unavailable : Availability::unknown) {}

PlatformSecureStore& PlatformSecureStore::instance() {
  auto& store = sharedSecureStore();
  if (!store) {
    // The registry is looked up when the store first probes, so the entry may bind it late.
    store.reset(new PlatformSecureStore(
        []() -> std::shared_ptr<SecureStorageFacade> {
          const PluginRegistry* registry = sharedRegistry();
          return registry ? registry->find<SecureStorageFacade>() : nullptr;
        },
        runsUnderTestRunner()));
  }
  return *store;
}

void PlatformSecureStore::usePluginRegistry(const PluginRegistry* registry) {
  sharedRegistry() = registry;
}

// The swap leaves the previous store in the parameter, which is returned. Passing null makes the
// next instance() build a new store. Unfinished tasks of the old store still need it, so the
// caller keeps the returned pointer until they are done.
std::shared_ptr<PlatformSecureStore> PlatformSecureStore::setInstance(
    std::shared_ptr<PlatformSecureStore> store) {
  std::swap(sharedSecureStore(), store);
  return store;
}

bool PlatformSecureStore::runsUnderTestRunner() {
  const char* marker = std::getenv(kTestRunnerVariable);
  // Set but empty counts as not set; any other text counts, even "0".
  return marker && *marker;
}

Task<std::optional<std::string>> PlatformSecureStore::read(std::string key) {
  // Taken in a plain function, so the place in line is fixed by the call and not by when the task
  // runs. enqueue gets a copy because the key is still needed below.
  auto turn = sequencer_.enqueue(key);
  return readInTurn(std::move(key), std::move(turn));
}

Task<void> PlatformSecureStore::write(std::string key, std::string value) {
  auto turn = sequencer_.enqueue(key);
  return writeInTurn(std::move(key), std::move(value), std::move(turn));
}

Task<void> PlatformSecureStore::remove(std::string key) {
  auto turn = sequencer_.enqueue(key);
  return removeInTurn(std::move(key), std::move(turn));
}

Task<bool> PlatformSecureStore::unlock() {
  co_await probe();
  if (availability_ != Availability::available) co_return false;
  auto unlockCall = unlockService(facadeSource_());
  Error error = co_await unlockCall;
  co_return !error;
}

// The turn is a parameter, so it lives in the coroutine frame and holds up later operations on the
// key until the frame is destroyed, not just until co_return.
Task<std::optional<std::string>> PlatformSecureStore::readInTurn(std::string key,
                                                                 KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  co_await probe();
  if (availability_ != Availability::available) co_return processOrLegacyValue(key);

  auto readCall = readFromService(facadeSource_(), key);
  auto [value, error] = co_await readCall;
  // A failed call leaves availability_ as it is, so the next operation tries the service again;
  // after construction only probe changes that field.
  if (error) {
    reportServiceFailure();
    if (auto fallback = processOrLegacyValue(key)) co_return fallback;
    throw SecureStoreException(key);
  }
  if (value) {
    // A copy left in the clear by an earlier version has no use once the service holds the key.
    removeLegacyCopy(key);
    co_return value;
  }
  auto fallback = processOrLegacyValue(key);
  if (fallback) {
    // Goes straight to storeValue under the turn already held; calling write here would queue
    // behind this very read and never finish. A process value left by a failed write gets another
    // try this way too.
    auto migration = storeValue(key, *fallback);
    co_await migration;
  }
  co_return fallback;
}

Task<void> PlatformSecureStore::writeInTurn(std::string key, std::string value,
                                            KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  co_await probe();
  auto store = storeValue(std::move(key), std::move(value));
  co_await store;
}

// Expects the caller to hold the key's turn and to have awaited probe, since an unknown
// availability would be handled like an unavailable one.
Task<void> PlatformSecureStore::storeValue(std::string key, std::string value) {
  if (availability_ == Availability::available) {
    auto writeCall = writeToService(facadeSource_(), key, value);
    Error error = co_await writeCall;
    if (!error) {
      removeLegacyCopy(key);
      processValues_.erase(key);
      co_return;
    }
    reportServiceFailure();
  }
  processValues_[key] = std::move(value);
  removeLegacyCopy(key);
}

Task<void> PlatformSecureStore::removeInTurn(std::string key, KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  // Done before the probe, so these copies go even when there is no usable service and the
  // coroutine returns early.
  removeLegacyCopy(key);
  processValues_.erase(key);
  co_await probe();
  if (availability_ != Availability::available) co_return;
  auto removeCall = removeFromService(facadeSource_(), key);
  Error error = co_await removeCall;
  if (error) reportServiceFailure();
}

Task<void> PlatformSecureStore::probe() {
  if (availability_ != Availability::unknown) co_return;
  auto facade = facadeSource_();
  if (!facade) {
    availability_ = Availability::unavailable;
    co_return;
  }
  auto probeCall = containsInService(facade, kProbeKey);
  auto answer = co_await probeCall;
  // Overlapping first uses may probe more than once; the first answer stands.
  if (availability_ != Availability::unknown) co_return;
  // Only the error counts; whether the probe key exists makes no difference. Either result is
  // final for this store, as later probes return at the top.
  if (answer.second) {
    reportServiceFailure();
    availability_ = Availability::unavailable;
  } else {
    availability_ = Availability::available;
  }
}

std::optional<std::string> PlatformSecureStore::processOrLegacyValue(const std::string& key) const {
  if (auto it = processValues_.find(key); it != processValues_.end()) return it->second;
  return legacyCopy(key);
}

void PlatformSecureStore::reportServiceFailure() {
  // One log line per store, however many calls fail.
  if (failureReported_) return;
  failureReported_ = true;
  // Says nothing about the key or the value, nor the service's own message, which may quote them.
  debugLog("the secret service is unavailable; secrets are kept for the running process only");
}

}  // namespace quorvel
