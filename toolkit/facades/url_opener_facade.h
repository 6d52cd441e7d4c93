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

  enum class FailureKind {
    notFound,       // no such file, or nothing at the address
    noApplication,  // nothing on the desktop handles the file's type or the address's scheme
    failed,         // anything else
  };
  struct Failure {
    FailureKind kind = FailureKind::failed;
    std::string message;
  };
  // `done` gets no failure on success; it runs on the main loop, never inside the call.
  using Done = std::function<void(std::optional<Failure> failure)>;

  // An absolute address with a scheme (https:, mailto:, file:...).
  virtual void openUrl(const std::string& url, Done done) = 0;
  // An absolute path of an existing file or folder.
  virtual void openFile(const std::string& path, Done done) = 0;
};

}  // namespace quorvel
