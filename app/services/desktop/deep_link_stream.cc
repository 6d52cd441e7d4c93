#include "app/services/desktop/deep_link_stream.h"

#include <vector>

#include "toolkit/facades/launch_facade.h"

namespace quorvel {

DeepLinkStream::DeepLinkStream(std::shared_ptr<LaunchFacade> launch) : launch_(std::move(launch)) {}

DeepLinkStream::~DeepLinkStream() {
  if (attached_) launch_->setOpenUrisHandler(nullptr);
}

sigc::connection DeepLinkStream::listen(std::function<void(const std::string& link)> listener) {
  sigc::connection connection = links_.connect(std::move(listener));
  // The facade hands what it kept to its first handler at once: the listener is connected first.
  if (!attached_ && launch_) {
    attached_ = true;
    launch_->setOpenUrisHandler([this](const std::vector<std::string>& links) {
      for (const std::string& link : links) links_.emit(link);
    });
  }
  return connection;
}

}  // namespace quorvel
