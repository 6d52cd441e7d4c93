#pragma once

#include <optional>
#include <string>

#include "app/common/async/task.h"

namespace quorvel {

// A file ready for a screen: a managed file by absolute path, or bytes held in memory.
struct LocalFile {
  std::string path;
  std::optional<std::string> bytes;

  bool hasBytes() const { return bytes && !bytes->empty(); }
  bool isAvailable() const { return !path.empty() || hasBytes(); }
  // The held bytes, else the file's bytes (read on a worker), else none.
  Task<std::optional<std::string>> resolveBytes() const;
};

// A downloaded file and the stored path of its new managed copy ("" when held in memory only).
struct FetchedFile {
  LocalFile file;
  std::string storedPath;
};

}  // namespace quorvel
