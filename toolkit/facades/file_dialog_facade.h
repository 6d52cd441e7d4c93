#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One entry of a dialog's type list. A file matches when any pattern ("*.pdf") or MIME type does.
struct FileTypeFilter {
  std::string label;
  std::vector<std::string> patterns;
  std::vector<std::string> mimeTypes;
};

struct OpenFileOptions {
  std::string title;
  std::string acceptLabel;
  std::string initialDirectory;
  std::vector<FileTypeFilter> filters;
  bool multiple = false;
};

struct SaveFileOptions {
  std::string title;
  std::string acceptLabel;
  std::string initialDirectory;
  std::string suggestedName;
  std::vector<FileTypeFilter> filters;
};

// The desktop's file chooser, modal to the main window. Choosing an existing file to save over
// asks the user to confirm first.
class FileDialogFacade {
 public:
  static constexpr const char* kName = "file_dialog";
  virtual ~FileDialogFacade() = default;

  // Absolute paths of the chosen files; empty when cancelled.
  virtual void openFiles(const OpenFileOptions& options,
                         std::function<void(std::vector<std::string> paths)> done) = 0;
  // The chosen path; none when cancelled.
  virtual void saveFile(const SaveFileOptions& options,
                        std::function<void(std::optional<std::string> path)> done) = 0;
};

}  // namespace quorvel
