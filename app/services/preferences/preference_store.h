#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel {

// One stored value: text, whole number, decimal, flag or list of texts.
using PreferenceValue = std::variant<std::string, int64_t, double, bool, std::vector<std::string>>;

// The key-value store of user settings and small device state. Reads are answered from memory;
// writes change memory at once and reach the disk later, in order. Secrets never go here.
// Used from the UI thread only.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  virtual std::optional<PreferenceValue> get(std::string_view key) const = 0;
  virtual std::set<std::string> keys() const = 0;
  virtual void set(std::string_view key, PreferenceValue value) = 0;
  // Sets every pair as one change: a file store writes once for all of them.
  virtual void setAll(std::vector<std::pair<std::string, PreferenceValue>> entries);
  // True when the key was there.
  virtual bool remove(std::string_view key) = 0;
  virtual void clear() = 0;
  // Blocks until every change made so far is on disk (or failed). False when a write since the
  // previous flush failed.
  virtual bool flush() = 0;

  bool containsKey(std::string_view key) const { return get(key).has_value(); }

  // Typed reads give none when the key is absent or holds another kind of value; a decimal read
  // also takes a whole number.
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<int64_t> getInt(std::string_view key) const;
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const;

  void setString(std::string_view key, std::string value) { set(key, std::move(value)); }
  void setInt(std::string_view key, int64_t value) { set(key, value); }
  void setDouble(std::string_view key, double value) { set(key, value); }
  void setBool(std::string_view key, bool value) { set(key, value); }
  void setStringList(std::string_view key, std::vector<std::string> value) {
    set(key, std::move(value));
  }
};

// Values held in memory only; the base of the file store and a stand-in for tests.
class MemoryPreferenceStore : public PreferenceStore {
 public:
  MemoryPreferenceStore() = default;
  explicit MemoryPreferenceStore(std::map<std::string, PreferenceValue, std::less<>> values);

  std::optional<PreferenceValue> get(std::string_view key) const override;
  std::set<std::string> keys() const override;
  void set(std::string_view key, PreferenceValue value) override;
  void setAll(std::vector<std::pair<std::string, PreferenceValue>> entries) override;
  bool remove(std::string_view key) override;
  void clear() override;
  bool flush() override { return true; }

 protected:
  // A value is shared and never changed in place: a copy of the map is a snapshot of the store
  // that costs its keys, however large the values.
  using Values = std::map<std::string, std::shared_ptr<const PreferenceValue>, std::less<>>;
  const Values& values() const { return values_; }
  void replaceValues(Values values) { values_ = std::move(values); }
  // Called after every change of the values.
  virtual void changed() {}

 private:
  void put(std::string_view key, PreferenceValue value);

  Values values_;
};

// The process-wide store. Created on first use as a file store at the default location, unless
// one was installed before.
PreferenceStore& preferenceStore();
// Installs the process-wide store (tests, the entry); returns the previous one.
std::shared_ptr<PreferenceStore> setPreferenceStore(std::shared_ptr<PreferenceStore> store);

// Emitted on the main loop when a store could not write the preferences to disk (once per run of
// failures): what was set holds until the application ends but will not be there after a restart.
sigc::signal<void()>& preferenceWriteFailed();
// Any thread: emits `preferenceWriteFailed` on the main loop.
void notifyPreferenceWriteFailed();

}  // namespace quorvel
