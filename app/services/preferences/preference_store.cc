/*
 * Answers typed reads from a map of shared values, reports changes to derived stores, and holds
 * the store the process shares. A write first updates the map and then calls changed(), which the
 * file store overrides to queue a save. Removing an absent key or clearing an empty store skips
 * that call. Typed reads go through the virtual get(), so they work for other stores too.
 */
#include "app/services/preferences/preference_store.h"

#include <glib.h>

#include <mutex>

#include "app/services/preferences/file_preference_store.h"

namespace quorvel {
namespace {

// Gives none both for an absent key and for another held type; nothing is converted, so a stored
// "5" is not readable as a number.
template <typename T>
std::optional<T> typed(const std::optional<PreferenceValue>& value) {
  if (!value) return std::nullopt;
  if (const T* held = std::get_if<T>(&*value)) return *held;
  return std::nullopt;
}

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<PreferenceStore>& sharedStore() {
  static std::shared_ptr<PreferenceStore> store;
  return store;
}

}  // namespace

std::optional<std::string> PreferenceStore::getString(std::string_view key) const {
  return typed<std::string>(get(key));
}

std::optional<int64_t> PreferenceStore::getInt(std::string_view key) const {
  return typed<int64_t>(get(key));
}

std::optional<double> PreferenceStore::getDouble(std::string_view key) const {
  // Whole numbers are accepted because a stored 3 is held as int64_t: getDouble() gives 3.0 for
  // it, where typed<double>() alone would give none.
  auto value = get(key);
  if (auto whole = typed<int64_t>(value)) return static_cast<double>(*whole);
  return typed<double>(value);
}

std::optional<bool> PreferenceStore::getBool(std::string_view key) const {
  return typed<bool>(get(key));
}

std::optional<std::vector<std::string>> PreferenceStore::getStringList(std::string_view key) const {
  return typed<std::vector<std::string>>(get(key));
}

MemoryPreferenceStore::MemoryPreferenceStore(
    std::map<std::string, PreferenceValue, std::less<>> values) {
  // Fills the map without calling changed(): starting values are not a change to save.
  for (auto& [key, value] : values) {
    values_.emplace(key, std::make_shared<const PreferenceValue>(std::move(value)));
  }
}

std::optional<PreferenceValue> MemoryPreferenceStore::get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it->second;
}

std::set<std::string> MemoryPreferenceStore::keys() const {
  std::set<std::string> result;
  for (const auto& [key, value] : values_) result.insert(key);
  return result;
}

void PreferenceStore::setAll(std::vector<std::pair<std::string, PreferenceValue>> entries) {
  for (auto& [key, value] : entries) set(key, std::move(value));
}

void MemoryPreferenceStore::put(std::string_view key, PreferenceValue value) {
  auto shared = std::make_shared<const PreferenceValue>(std::move(value));
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(shared));
  } else {
    // Swaps the pointer instead of assigning through it. A snapshot may still share the old value
    // and be read on the writer thread at this moment.
    it->second = std::move(shared);
  }
}

void MemoryPreferenceStore::set(std::string_view key, PreferenceValue value) {
  // The map must be updated before changed(), which copies it. Setting an equal value still counts
  // as a change.
  put(key, std::move(value));
  changed();
}

void MemoryPreferenceStore::setAll(std::vector<std::pair<std::string, PreferenceValue>> entries) {
  if (entries.empty()) return;
  // When a key occurs twice, the later pair wins. One changed() after the loop means one snapshot
  // for the whole batch, where the base version calls set() for each pair.
  for (auto& [key, value] : entries) put(key, std::move(value));
  changed();
}

bool MemoryPreferenceStore::remove(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  values_.erase(it);
  changed();
  return true;
}

void MemoryPreferenceStore::clear() {
  if (values_.empty()) return;
  values_.clear();
  changed();
}

// The lock covers finding or creating the store, not its use. The reference stays valid while the
// store is installed or someone holds the pointer that setPreferenceStore() returned.
PreferenceStore& preferenceStore() {
  std::lock_guard lock(sharedMutex());
  auto& store = sharedStore();
  if (!store) store = std::make_shared<FilePreferenceStore>(defaultPreferenceFilePath());
  return *store;
}

std::shared_ptr<PreferenceStore> setPreferenceStore(std::shared_ptr<PreferenceStore> store) {
  std::lock_guard lock(sharedMutex());
  // After the swap the parameter holds the previous store. Installing null makes the next
  // preferenceStore() call create the file store again.
  std::swap(sharedStore(), store);
  return store;
}

}  // namespace quorvel

namespace quorvel {

sigc::signal<void()>& preferenceWriteFailed() {
  static sigc::signal<void()> signal;
  return signal;
}

void notifyPreferenceWriteFailed() {
  // g_idle_add may be called from any thread and runs the callback on the default main loop, so
  // handlers never run on the writer thread. G_SOURCE_REMOVE makes it fire once per call.
  g_idle_add(
      [](gpointer) -> gboolean {
        preferenceWriteFailed().emit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace quorvel
