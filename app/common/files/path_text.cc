/*
 * Treats paths purely as text, without touching the file system. hasParentSegment splits at "/"
 * alone, so a path that may hold backslashes goes through withForwardSlashes first.
 */
#include "app/common/files/path_text.h"

#include <algorithm>

namespace quorvel {

std::string withForwardSlashes(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool isDriveLetterPath(std::string_view path) {
  return path.size() >= 3 &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

bool hasParentSegment(std::string_view path) {
  size_t start = 0;
  // At start == size the last part is empty, as in "a/".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace quorvel
