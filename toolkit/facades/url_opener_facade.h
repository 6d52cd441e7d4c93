#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel {

// Opens addresses and files with the desktop's default application.
class UrlOpenerFacade {
 public:
  static constexpr const char* kName = "url_opener";
  virtual ~UrlOpenerFacade() = default;

  // `done` gets no error on success, else a message; it runs on the main loop, never inside the
  // call.
  using Done = std::function<void(std::optional<std::string> error)>;

  // An absolute address with a scheme (https:, mailto:, file:...).
  virtual void openUrl(const std::string& url, Done done) = 0;
  // An absolute path of an existing file or folder.
  virtual void openFile(const std::string& path, Done done) = 0;
};

}  // namespace quorvel
