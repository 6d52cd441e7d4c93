/*
 * Turns a LocalFile into its content, preferring held bytes and otherwise reading the path on a
 * worker.
 */
#include "app/services/local_file.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "app/common/async/worker.h"

namespace quorvel {

Task<std::optional<std::string>> LocalFile::resolveBytes() const {
  // Empty held bytes count as absent, so an instance with both falls through to its path.
  if (hasBytes()) co_return bytes;
  if (path.empty()) co_return std::nullopt;
  // Named: see task.h.
  auto read = [file = path]() -> std::optional<std::string> {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
  };
  co_return co_await runOnWorker(std::move(read));
}

}  // namespace quorvel
