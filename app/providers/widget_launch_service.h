#pragma once

#include <sigc++/sigc++.h>

#include <string_view>

namespace quorvel {

class DeepLinkStream;
class NavigationProvider;

// Turns the application's own links into navigation requests: quorvel://widget/capture asks for
// quick capture, any other path (or none) under quorvel://widget asks for Today. Scheme and host
// are compared in lower case; query and fragment are ignored; every other link is ignored.
class WidgetLaunchService {
 public:
  // Without a stream (a desktop that passes no links) `start` listens to nothing.
  WidgetLaunchService(NavigationProvider& navigation, DeepLinkStream* links);
  ~WidgetLaunchService() { dispose(); }
  WidgetLaunchService(const WidgetLaunchService&) = delete;
  WidgetLaunchService& operator=(const WidgetLaunchService&) = delete;

  // Listens once; a second call while listening does nothing, and nothing after `dispose`.
  void start();
  void handle(std::string_view link);
  // Stops listening for good: later links raise nothing.
  void dispose();

 private:
  NavigationProvider& navigation_;
  DeepLinkStream* links_;
  sigc::connection subscription_;
  bool disposed_ = false;
};

}  // namespace quorvel
