#pragma once

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <string>

namespace quorvel {

class LaunchFacade;

// The links the desktop hands this application (its own command line, later launches on the same
// data), one at a time on one stream. Links that came before the first listener reach that
// listener once; later ones reach the listeners of the moment, if any.
class DeepLinkStream {
 public:
  // Null: a desktop that passes no links; listening then receives nothing.
  explicit DeepLinkStream(std::shared_ptr<LaunchFacade> launch);
  ~DeepLinkStream();
  DeepLinkStream(const DeepLinkStream&) = delete;
  DeepLinkStream& operator=(const DeepLinkStream&) = delete;

  // Disconnecting the returned connection ends the subscription.
  sigc::connection listen(std::function<void(const std::string& link)> listener);

 private:
  std::shared_ptr<LaunchFacade> launch_;
  bool attached_ = false;
  sigc::signal<void(const std::string&)> links_;
};

}  // namespace quorvel
