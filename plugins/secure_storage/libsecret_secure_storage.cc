#include "plugins/secure_storage/libsecret_secure_storage.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <utility>

#include "toolkit/library_on_demand.h"

namespace quorvel {

namespace {

const SecretSchema& schema() {
  static const SecretSchema kSchema = {
      LibsecretSecureStorage::kSchemaName,
      SECRET_SCHEMA_NONE,
      {{LibsecretSecureStorage::kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return kSchema;
}

constexpr const char* kLockedMessage = "the secret is locked";

std::string takeMessage(GError* error) {
  std::string message = error->message ? error->message : "secret service error";
  g_error_free(error);
  return message;
}

// Runs a completion without letting an exception cross libsecret's C frames.
template <typename F>
void complete(F&& f) {
  try {
    f();
  } catch (...) {
    g_warning("secure storage: a completion callback threw");
  }
}

// The service library's calls, loaded on the first one: a start that reads no secret before its
// first frame does not wait for the library (secure_storage_plugin.cc loads it after that frame).
struct SecretCalls {
  decltype(&secret_password_lookupv) lookup = nullptr;
  decltype(&secret_password_lookup_finish) lookupFinish = nullptr;
  decltype(&secret_password_free) freePassword = nullptr;
  decltype(&secret_password_searchv) search = nullptr;
  decltype(&secret_password_search_finish) searchFinish = nullptr;
  decltype(&secret_password_storev) store = nullptr;
  decltype(&secret_password_store_finish) storeFinish = nullptr;
  decltype(&secret_password_clearv) clear = nullptr;
  decltype(&secret_password_clear_finish) clearFinish = nullptr;
  decltype(&secret_service_get) serviceGet = nullptr;
  decltype(&secret_service_get_finish) serviceGetFinish = nullptr;
  decltype(&secret_collection_for_alias) collectionForAlias = nullptr;
  decltype(&secret_collection_for_alias_finish) collectionForAliasFinish = nullptr;
  decltype(&secret_collection_get_locked) collectionLocked = nullptr;
  decltype(&secret_service_unlock) unlock = nullptr;
  decltype(&secret_service_unlock_finish) unlockFinish = nullptr;
};

// Null when the library or one of its calls is missing.
const SecretCalls* secretCalls() {
  static const std::optional<SecretCalls> calls = []() -> std::optional<SecretCalls> {
    SecretCalls c;
    if (secretServiceLibrary().bind(
            c.lookup, "secret_password_lookupv", c.lookupFinish, "secret_password_lookup_finish",
            c.freePassword, "secret_password_free", c.search, "secret_password_searchv",
            c.searchFinish, "secret_password_search_finish", c.store, "secret_password_storev",
            c.storeFinish, "secret_password_store_finish", c.clear, "secret_password_clearv",
            c.clearFinish, "secret_password_clear_finish", c.serviceGet, "secret_service_get",
            c.serviceGetFinish, "secret_service_get_finish", c.collectionForAlias,
            "secret_collection_for_alias", c.collectionForAliasFinish,
            "secret_collection_for_alias_finish", c.collectionLocked,
            "secret_collection_get_locked", c.unlock, "secret_service_unlock", c.unlockFinish,
            "secret_service_unlock_finish")) {
      return c;
    }
    return std::nullopt;
  }();
  return calls ? &*calls : nullptr;
}

std::string missingLibraryMessage() {
  const std::string& reason = secretServiceLibrary().failure();
  return "the secret service library could not be loaded" + (reason.empty() ? "" : ": " + reason);
}

// Answers as the library would, later on the caller's main context.
void answerLater(std::function<void()> answer) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(answer)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

// The library's calls; without them null, with `done` answered later with the reason and the
// given values before it.
template <typename Done, typename... Absent>
const SecretCalls* callsOrAnswer(Done& done, Absent... absent) {
  const SecretCalls* calls = secretCalls();
  if (!calls) {
    answerLater([done = std::move(done), message = missingLibraryMessage(), absent...]() mutable {
      complete([&] { done(absent..., message); });
    });
  }
  return calls;
}

// The schema's one attribute: the key.
GHashTable* keyAttributes(const std::string& key) {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup(LibsecretSecureStorage::kKeyAttribute),
                      g_strdup(key.c_str()));
  return attributes;
}

// Whether an item exists for the key, without unlocking or loading anything.
void searchItems(const std::string& key,
                 std::function<void(bool found, SecureStorageFacade::Error)> done) {
  const SecretCalls* calls = callsOrAnswer(done, false);
  if (!calls) return;
  auto* call = new std::function<void(bool, SecureStorageFacade::Error)>(std::move(done));
  GHashTable* attributes = keyAttributes(key);
  calls->search(
      &schema(), attributes, SECRET_SEARCH_NONE, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool, SecureStorageFacade::Error)>> call(
            static_cast<std::function<void(bool, SecureStorageFacade::Error)>*>(data));
        GError* error = nullptr;
        GList* items = secretCalls()->searchFinish(result, &error);
        bool found = items != nullptr;
        g_list_free_full(items, g_object_unref);
        if (error) {
          std::string message = takeMessage(error);
          complete([&] { (*call)(false, message); });
          return;
        }
        complete([&] { (*call)(found, std::nullopt); });
      },
      call);
  g_hash_table_unref(attributes);
}

// libsecret answers "nothing" both for an absent item and for one that stayed locked; an item
// still there after such an answer is locked, which is a failure.
void failIfStillPresent(const std::string& key,
                        std::function<void(SecureStorageFacade::Error)> done) {
  searchItems(key, [done = std::move(done)](bool found, SecureStorageFacade::Error error) {
    if (error) return done(error);
    done(found ? SecureStorageFacade::Error(kLockedMessage) : std::nullopt);
  });
}

using OpenDone = std::function<void(SecureStorageFacade::Error)>;

// The default collection, where the keys are written, and whether it is open.
struct OpenCall {
  std::shared_ptr<LibsecretSecureStorage::UnlockState> state;
  bool mayPrompt;
  OpenDone done;
  SecretService* service = nullptr;
};

struct UnlockCall {
  std::shared_ptr<LibsecretSecureStorage::UnlockState> state;
  SecretService* service;
};

void finishOpen(std::unique_ptr<OpenCall> call, SecureStorageFacade::Error error) {
  if (call->service) g_object_unref(call->service);
  complete([&] { call->done(std::move(error)); });
}

void answerWaiters(LibsecretSecureStorage::UnlockState& state, SecureStorageFacade::Error error) {
  state.prompting = false;
  state.dismissed = error.has_value();
  auto waiters = std::move(state.waiters);
  state.waiters.clear();
  for (auto& waiter : waiters) complete([&] { waiter(error); });
}

void onUnlocked(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<UnlockCall> call(static_cast<UnlockCall*>(data));
  GList* unlocked = nullptr;
  GError* error = nullptr;
  const gint count = secretCalls()->unlockFinish(call->service, result, &unlocked, &error);
  g_list_free_full(unlocked, g_object_unref);
  g_object_unref(call->service);
  // A dismissed prompt unlocks nothing and is no error to the library.
  SecureStorageFacade::Error outcome;
  if (error) {
    outcome = takeMessage(error);
  } else if (count < 1) {
    outcome = kLockedMessage;
  }
  answerWaiters(*call->state, std::move(outcome));
}

void onCollection(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenCall> call(static_cast<OpenCall*>(data));
  GError* error = nullptr;
  SecretCollection* collection = secretCalls()->collectionForAliasFinish(result, &error);
  if (error) return finishOpen(std::move(call), takeMessage(error));
  // Without a default collection nothing of ours is stored; an open one can be searched.
  if (!collection || !secretCalls()->collectionLocked(collection)) {
    if (collection) g_object_unref(collection);
    call->state->dismissed = false;
    return finishOpen(std::move(call), std::nullopt);
  }
  LibsecretSecureStorage::UnlockState& state = *call->state;
  if (!call->mayPrompt && state.dismissed && !state.prompting) {
    g_object_unref(collection);
    return finishOpen(std::move(call), std::string(kLockedMessage));
  }
  state.waiters.push_back(std::move(call->done));
  if (state.prompting) {
    g_object_unref(collection);
    g_object_unref(call->service);
    return;
  }
  state.prompting = true;
  GList* objects = g_list_append(nullptr, collection);
  secretCalls()->unlock(call->service, objects, nullptr, onUnlocked,
                        new UnlockCall{call->state, call->service});
  g_list_free(objects);
  g_object_unref(collection);
}

void onService(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenCall> call(static_cast<OpenCall*>(data));
  GError* error = nullptr;
  call->service = secretCalls()->serviceGetFinish(result, &error);
  if (!call->service) {
    return finishOpen(std::move(call),
                      error ? takeMessage(error) : std::string("no secret service"));
  }
  SecretService* service = call->service;
  secretCalls()->collectionForAlias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                    nullptr, onCollection, call.release());
}

// Answers once the default collection is open, asking the service to unlock it when it is not:
// a search in a locked collection finds nothing, which must never pass for an absent key. One
// prompt at a time serves every caller; after the user dismissed one, callers that may not
// prompt are answered "locked" at once until an explicit unlock (or the collection is seen open).
void whenOpen(std::shared_ptr<LibsecretSecureStorage::UnlockState> state, bool mayPrompt,
              OpenDone done) {
  const SecretCalls* calls = callsOrAnswer(done);
  if (!calls) return;
  calls->serviceGet(SECRET_SERVICE_NONE, nullptr, onService,
                    new OpenCall{std::move(state), mayPrompt, std::move(done)});
}

struct ReadCall {
  std::string key;
  std::function<void(std::optional<std::string>, SecureStorageFacade::Error)> done;
};

struct DoneCall {
  std::string key;
  std::function<void(SecureStorageFacade::Error)> done;
};

}  // namespace

LibraryOnDemand& secretServiceLibrary() {
  static LibraryOnDemand library("libsecret-1.so.0");
  return library;
}

LibsecretSecureStorage::LibsecretSecureStorage() : unlock_(std::make_shared<UnlockState>()) {}

void LibsecretSecureStorage::read(
    const std::string& key,
    std::function<void(std::optional<std::string> value, Error error)> done) {
  whenOpen(unlock_, false, [key, done = std::move(done)](Error error) mutable {
    if (error) return done(std::nullopt, std::move(error));
    lookup(key, std::move(done));
  });
}

void LibsecretSecureStorage::unlock(std::function<void(Error error)> done) {
  whenOpen(unlock_, true, std::move(done));
}

void LibsecretSecureStorage::lookup(
    const std::string& key,
    std::function<void(std::optional<std::string> value, Error error)> done) {
  const SecretCalls* calls = secretCalls();
  auto* call = new ReadCall{key, std::move(done)};
  GHashTable* attributes = keyAttributes(key);
  calls->lookup(
      &schema(), attributes, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
        GError* error = nullptr;
        gchar* value = secretCalls()->lookupFinish(result, &error);
        if (error) {
          std::string message = takeMessage(error);
          complete([&] { call->done(std::nullopt, message); });
          return;
        }
        if (value) {
          std::string text(value);
          secretCalls()->freePassword(value);
          complete([&] { call->done(std::move(text), std::nullopt); });
          return;
        }
        failIfStillPresent(call->key, [done = std::move(call->done)](Error error) {
          done(std::nullopt, std::move(error));
        });
      },
      call);
  g_hash_table_unref(attributes);
}

void LibsecretSecureStorage::containsKey(const std::string& key,
                                         std::function<void(bool contains, Error error)> done) {
  searchItems(key, std::move(done));
}

void LibsecretSecureStorage::write(const std::string& key, const std::string& value,
                                   std::function<void(Error error)> done) {
  // The library's store would prompt by itself, at every write, and not tell a dismissed prompt
  // from a stored value: it runs on an open collection only.
  whenOpen(unlock_, false, [key, value, done = std::move(done)](Error error) mutable {
    if (error) return done(std::move(error));
    store(key, value, std::move(done));
  });
}

void LibsecretSecureStorage::store(const std::string& key, const std::string& value,
                                   std::function<void(Error error)> done) {
  const SecretCalls* calls = secretCalls();
  auto* call = new DoneCall{key, std::move(done)};
  std::string label = "Quorvel: " + key;
  GHashTable* attributes = keyAttributes(key);
  calls->store(
      &schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DoneCall> call(static_cast<DoneCall*>(data));
        GError* error = nullptr;
        if (!secretCalls()->storeFinish(result, &error)) {
          Error failure = error ? takeMessage(error) : std::string("the secret was not stored");
          complete([&] { call->done(failure); });
          return;
        }
        complete([&] { call->done(std::nullopt); });
      },
      call);
  g_hash_table_unref(attributes);
}

void LibsecretSecureStorage::remove(const std::string& key, std::function<void(Error error)> done) {
  whenOpen(unlock_, false, [key, done = std::move(done)](Error error) mutable {
    if (error) return done(std::move(error));
    clear(key, std::move(done));
  });
}

void LibsecretSecureStorage::clear(const std::string& key, std::function<void(Error error)> done) {
  const SecretCalls* calls = secretCalls();
  auto* call = new DoneCall{key, std::move(done)};
  GHashTable* attributes = keyAttributes(key);
  calls->clear(
      &schema(), attributes, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DoneCall> call(static_cast<DoneCall*>(data));
        GError* error = nullptr;
        secretCalls()->clearFinish(result, &error);
        if (error) {
          std::string message = takeMessage(error);
          complete([&] { call->done(message); });
          return;
        }
        // A locked item is left in place without an error: a delete that did not happen must
        // not pass.
        failIfStillPresent(call->key, std::move(call->done));
      },
      call);
  g_hash_table_unref(attributes);
}

}  // namespace quorvel
