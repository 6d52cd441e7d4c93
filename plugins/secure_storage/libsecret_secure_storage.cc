#include "plugins/secure_storage/libsecret_secure_storage.h"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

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

// Whether an item exists for the key, without unlocking or loading anything.
void searchItems(const std::string& key,
                 std::function<void(bool found, SecureStorageFacade::Error)> done) {
  auto* call = new std::function<void(bool, SecureStorageFacade::Error)>(std::move(done));
  secret_password_search(
      &schema(), SECRET_SEARCH_NONE, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool, SecureStorageFacade::Error)>> call(
            static_cast<std::function<void(bool, SecureStorageFacade::Error)>*>(data));
        GError* error = nullptr;
        GList* items = secret_password_search_finish(result, &error);
        bool found = items != nullptr;
        g_list_free_full(items, g_object_unref);
        if (error) {
          std::string message = takeMessage(error);
          complete([&] { (*call)(false, message); });
          return;
        }
        complete([&] { (*call)(found, std::nullopt); });
      },
      call, LibsecretSecureStorage::kKeyAttribute, key.c_str(), nullptr);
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

void LibsecretSecureStorage::read(
    const std::string& key,
    std::function<void(std::optional<std::string> value, Error error)> done) {
  auto* call = new ReadCall{key, std::move(done)};
  secret_password_lookup(
      &schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
        GError* error = nullptr;
        gchar* value = secret_password_lookup_finish(result, &error);
        if (error) {
          std::string message = takeMessage(error);
          complete([&] { call->done(std::nullopt, message); });
          return;
        }
        if (value) {
          std::string text(value);
          secret_password_free(value);
          complete([&] { call->done(std::move(text), std::nullopt); });
          return;
        }
        // No value also comes back for an item that stayed locked: tell the two apart.
        std::string key = call->key;
        searchItems(key, [done = std::move(call->done)](bool found, Error error) {
          if (error) return done(std::nullopt, error);
          done(std::nullopt, found ? Error(kLockedMessage) : std::nullopt);
        });
      },
      call, kKeyAttribute, key.c_str(), nullptr);
}

void LibsecretSecureStorage::containsKey(const std::string& key,
                                         std::function<void(bool contains, Error error)> done) {
  searchItems(key, std::move(done));
}

void LibsecretSecureStorage::write(const std::string& key, const std::string& value,
                                   std::function<void(Error error)> done) {
  auto* call = new DoneCall{key, std::move(done)};
  std::string label = "Quorvel: " + key;
  secret_password_store(
      &schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DoneCall> call(static_cast<DoneCall*>(data));
        GError* error = nullptr;
        if (!secret_password_store_finish(result, &error)) {
          Error failure = error ? takeMessage(error) : std::string("the secret was not stored");
          complete([&] { call->done(failure); });
          return;
        }
        complete([&] { call->done(std::nullopt); });
      },
      call, kKeyAttribute, key.c_str(), nullptr);
}

void LibsecretSecureStorage::remove(const std::string& key, std::function<void(Error error)> done) {
  auto* call = new DoneCall{key, std::move(done)};
  secret_password_clear(
      &schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DoneCall> call(static_cast<DoneCall*>(data));
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);
        if (error) {
          std::string message = takeMessage(error);
          complete([&] { call->done(message); });
          return;
        }
        // A locked item is silently left in place: a delete that did not happen must not pass.
        std::string key = call->key;
        searchItems(key, [done = std::move(call->done)](bool found, Error error) {
          if (error) return done(error);
          done(found ? Error(kLockedMessage) : std::nullopt);
        });
      },
      call, kKeyAttribute, key.c_str(), nullptr);
}

}  // namespace quorvel
