#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/services/preferences/preference_store.h"

namespace quorvel {

// The application-support directory: $XDG_DATA_HOME/app.quorvel.linux, with $HOME/.local/share
// when XDG_DATA_HOME is unset or not absolute. Read from the environment on every call.
std::filesystem::path applicationSupportDirectory();
// preferences.json in the application-support directory.
std::filesystem::path defaultPreferenceFilePath();

// Keeps the values in one JSON file. The file is read once when the store is created; every change
// queues a snapshot for a background writer, which encodes it and replaces the file atomically
// (temporary file, flush, rename). A snapshot shares the values, so a change costs its caller the
// number of keys, not the size of the file. Only the newest pending snapshot is written, so the
// file never goes back to an older state. A damaged or unreadable file is reported once, moved
// aside to "<name>.damaged" and the store starts empty.
class FilePreferenceStore : public MemoryPreferenceStore {
 public:
  explicit FilePreferenceStore(std::filesystem::path file);
  // Writes what is still pending before it returns.
  ~FilePreferenceStore() override;
  FilePreferenceStore(const FilePreferenceStore&) = delete;
  FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

  bool flush() override;
  const std::filesystem::path& file() const { return file_; }

  // The text of the file for the given values; what the loader reads back.
  static std::string encode(const Values& values);
  // Empty when the text is not a preference file.
  static std::optional<Values> decode(const std::string& text);

 protected:
  void changed() override;

 private:
  void load();
  void writerLoop();
  // Empty on success, else what went wrong.
  std::string writeFile(const std::string& bytes) const;

  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<Values> pending_;
  uint64_t queued_ = 0;
  uint64_t written_ = 0;
  bool failedSinceFlush_ = false;
  bool failing_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace quorvel
