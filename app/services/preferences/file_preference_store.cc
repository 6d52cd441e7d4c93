/*
 * Saves preferences as one JSON object and loads them again. The constructor loads the file before
 * it starts the writer thread, so loading needs no lock. After that a change puts a copy of the
 * map in pending_ under mutex_; the writer takes it out, encodes and writes it with the lock
 * released, then records in written_ how far it got. flush() waits for written_ to reach queued_,
 * and the destructor lets the writer finish what is pending before it joins it.
 */
#include "app/services/preferences/file_preference_store.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/common/debug_log.h"
#include "app/services/private_files.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;

// JSON has no spelling for these; they are kept as tagged texts.
constexpr const char* kDoubleTag = "double";

// dump() would write a non-finite number as null, which decodeValue() drops. With the tag, NaN
// becomes {"double": "NaN"} and survives a restart. A finite 3.0 is written as 3.0, not 3, so it
// reads back as a decimal.
Json encodeDouble(double value) {
  if (std::isfinite(value)) return value;
  const char* text = std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  return Json{{kDoubleTag, text}};
}

std::optional<double> decodeTaggedDouble(const Json& value) {
  if (!value.is_object() || value.size() != 1 || !value.contains(kDoubleTag)) return std::nullopt;
  const Json& text = value[kDoubleTag];
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

std::optional<PreferenceValue> decodeValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<int64_t>();
    // The parser gives whole numbers without a minus sign as unsigned, so a stored 5 arrives here
    // and not in the case above. 9223372036854775807 still fits int64_t; 9223372036854775808 does
    // not and is dropped instead of wrapping to a negative.
    case Json::value_t::number_unsigned: {
      auto whole = value.get<uint64_t>();
      if (whole > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(whole);
    }
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::array: {
      std::vector<std::string> texts;
      for (const auto& item : value) {
        // One item that is not text drops the whole list; an empty array is a valid empty list.
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
      }
      return texts;
    }
    case Json::value_t::object:
      if (auto decimal = decodeTaggedDouble(value)) return *decimal;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Appends to the full name: preferences.json gives preferences.json.tmp. load() needs this to
// match the temporary name replacePrivateFile() uses.
std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix) {
  return std::filesystem::path(file.string() + suffix);
}

}  // namespace

std::filesystem::path applicationSupportDirectory() {
  // Read directly: GLib caches the user directories on first use, which would pin them for the
  // life of the process.
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr && home[0] != '\0' ? home : g_get_home_dir()) /
           ".local" / "share";
  }
  return base / "app.quorvel.linux";
}

std::filesystem::path defaultPreferenceFilePath() {
  return applicationSupportDirectory() / "preferences.json";
}

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
  load();
  writer_ = std::thread([this] { writerLoop(); });
}

FilePreferenceStore::~FilePreferenceStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

std::string FilePreferenceStore::encode(const Values& values) {
  Json root = Json::object();
  for (const auto& [key, value] : values) {
    root[key] = std::visit(
        [](const auto& held) -> Json {
          using T = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<T, double>) {
            return encodeDouble(held);
          } else {
            return held;
          }
        },
        *value);
  }
  // Text that is not valid UTF-8 gets replacement characters. The default handler would throw, and
  // nothing on the writer thread catches that.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<FilePreferenceStore::Values> FilePreferenceStore::decode(const std::string& text) {
  // With exceptions off, bad syntax, an empty text included, gives a discarded value instead of a
  // throw.
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  Values values;
  for (const auto& [key, value] : root.items()) {
    // A value of a kind this store never writes is dropped; the others still load.
    if (auto decoded = decodeValue(value)) {
      values.emplace(key, std::make_shared<const PreferenceValue>(std::move(*decoded)));
    }
  }
  return values;
}

void FilePreferenceStore::load() {
  std::error_code ignored;
  // A write cut short by a crash may have left this file. It was never renamed into place, so its
  // content does not count.
  std::filesystem::remove(withSuffix(file_, ".tmp"), ignored);
  // exists() follows links, so a link whose target is gone looks absent. The second test sends it
  // on to be moved aside as unreadable, while a plain first start returns quietly.
  if (!std::filesystem::exists(file_, ignored) && !std::filesystem::is_symlink(file_, ignored)) {
    return;
  }

  std::ifstream in(file_, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (in && !in.bad()) {
    if (auto values = decode(text.str())) {
      // replaceValues() does not call changed(), so loading queues no write.
      replaceValues(std::move(*values));
      return;
    }
  }
  // Keep the old file for inspection; the next write would replace it otherwise.
  const char* problem = in && !in.bad() ? "damaged" : "unreadable";
  auto aside = withSuffix(file_, ".damaged");
  std::error_code renameError;
  // Replaces an earlier .damaged file, so just the latest one is kept.
  std::filesystem::rename(file_, aside, renameError);
  if (renameError) {
    debugLog(std::string("the preference file is ") + problem + " and could not be moved aside (" +
             renameError.message() + "), starting with no settings");
  } else {
    // An earlier version's file may be readable by others; the copy need not stay so.
    restrictFileToOwner(aside);
    debugLog(std::string("the preference file is ") + problem + ", kept it as " +
             aside.filename().string() + " and starting with no settings");
  }
}

void FilePreferenceStore::changed() {
  // Copied before locking: the writer never touches the live map, so mutex_ is held just for a
  // swap and a count.
  std::optional<Values> snapshot(values());
  {
    std::lock_guard lock(mutex_);
    // The replaced snapshot is let go after the lock: its last hold on a value may free it.
    pending_.swap(snapshot);
    ++queued_;
  }
  wake_.notify_one();
}

bool FilePreferenceStore::flush() {
  std::unique_lock lock(mutex_);
  // The writer counts a failed write as done too, so a full disk does not keep this waiting.
  idle_.wait(lock, [this] { return written_ == queued_; });
  bool ok = !failedSinceFlush_;
  // Cleared here and not by a later success: a failure followed by a good write still makes the
  // next flush() return false.
  failedSinceFlush_ = false;
  return ok;
}

void FilePreferenceStore::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_.has_value() || stopping_; });
    // Nothing pending means stopping_ woke it. A snapshot queued just before destruction is still
    // written first, and the next round ends the thread.
    if (!pending_) return;
    std::optional<Values> snapshot;
    snapshot.swap(pending_);
    // Read under the same lock as the swap, so it names the newest change in this snapshot. If
    // changes 2, 3 and 4 arrive while 1 is being written, pending_ holds the state after 4,
    // generation becomes 4 and one write settles all three.
    uint64_t generation = queued_;
    lock.unlock();
    std::string error = writeFile(encode(*snapshot));
    snapshot.reset();
    lock.lock();
    if (!error.empty()) {
      failedSinceFlush_ = true;
      // One line per run of failures, not one per change.
      if (!failing_) {
        debugLog("the preferences could not be saved: " + error);
        // This just queues an idle callback, so holding mutex_ here cannot deadlock with a handler
        // that changes or flushes the store.
        notifyPreferenceWriteFailed();
      }
      failing_ = true;
    } else {
      failing_ = false;
    }
    written_ = generation;
    idle_.notify_all();
  }
}

std::string FilePreferenceStore::writeFile(const std::string& bytes) const {
  return replacePrivateFile(file_, bytes);
}

}  // namespace quorvel
