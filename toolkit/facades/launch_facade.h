#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// What the desktop handed to this launch: the command line, and addresses opened with it.
class LaunchFacade {
 public:
  static constexpr const char* kName = "launch";
  virtual ~LaunchFacade() = default;

  // The command line without the program name, in order.
  virtual std::vector<std::string> arguments() const = 0;
  // Receives every address the desktop asks the application to open. Addresses that arrived
  // before a handler was set are handed to the first one, once.
  virtual void setOpenUrisHandler(std::function<void(const std::vector<std::string>&)> handler) = 0;
};

}  // namespace quorvel
