#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel::ui {

// The answer channel of one open route (a dialog, a sheet or a page); the builder gets it to close
// with a value. `Route` offers `close()` and an `onDestroyedOpen` hook. Widgets that answer later
// (a drag that ends during the fade-out) hold a `weak()` reference, never the handle itself: the
// handle goes away with the answer.
template <typename T, typename Route>
class RouteHandle : public std::enable_shared_from_this<RouteHandle<T, Route>> {
 public:
  // Closes with the value (none: dismissed); later calls do nothing.
  void close(std::optional<T> value = std::nullopt) {
    if (done_) return;
    done_ = true;
    Route* route = route_;
    route_ = nullptr;
    if (route) {
      route->onDestroyedOpen = nullptr;
      route->close();
    }
    auto callback = std::move(onResult_);
    if (callback) callback(std::move(value));
  }
  bool isOpen() const { return !done_; }
  Route* route() const { return route_; }
  std::weak_ptr<RouteHandle> weak() { return this->weak_from_this(); }

  // Internal: wiring done by the show functions.
  void attach(Route* route, std::function<void(std::optional<T>)> onResult) {
    route_ = route;
    onResult_ = std::move(onResult);
    route->onDestroyedOpen = [this] {
      route_ = nullptr;
      close(std::nullopt);
    };
  }
  // Internal: answered without a route ever being shown.
  void answerWithoutRoute(std::function<void(std::optional<T>)> onResult) {
    onResult_ = std::move(onResult);
    close(std::nullopt);
  }

 private:
  Route* route_ = nullptr;
  bool done_ = false;
  std::function<void(std::optional<T>)> onResult_;
};

// Wires a shown route to its handle. The route keeps the handle alive while it is open, so callers
// may drop theirs.
template <typename T, typename Route>
void attachRoute(const std::shared_ptr<RouteHandle<T, Route>>& handle, Route* route,
                 std::function<void(std::optional<T>)> onResult) {
  handle->attach(route, [handle, onResult = std::move(onResult)](std::optional<T> value) mutable {
    auto keep = std::move(handle);
    if (onResult) onResult(std::move(value));
  });
}

// Closes the route of a weak handle when it is still open; safe after the handle went away.
template <typename Handle>
void closeIfOpen(const std::weak_ptr<Handle>& weak) {
  if (auto handle = weak.lock()) handle->close(std::nullopt);
}

}  // namespace quorvel::ui
