#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/route_handle.h"

namespace quorvel::ui {

class AppOverlay;

struct PageRouteOptions {
  // Replaces the default for Escape or the back button (an editor's save-or-discard path); it may
  // close the route itself.
  std::function<void()> onBack;
  // Escape and the back button leave the page (the first page of the overlay never goes back).
  bool canGoBack = true;
};

// One page of the overlay's page stack. The overlay shows the last pushed one; dialogs and sheets
// opened from a page belong to it and are dismissed when it goes. A managed content is destroyed
// with the route; an unmanaged one is handed back to its owner.
class PageRoute : public Gtk::EventBox {
 public:
  explicit PageRoute(Gtk::Widget& content, PageRouteOptions options = {});
  ~PageRoute() override;

  // The page that `widget` lies on (for a widget on a dialog: the page that opened the dialog),
  // or nullptr.
  static PageRoute* of(Gtk::Widget& widget);

  // The page's widget; null once an unmanaged one went away by itself.
  Gtk::Widget* content() { return get_child(); }
  const PageRouteOptions& options() const { return options_; }
  AppOverlay* overlay() const { return overlay_; }
  bool isCurrent() const;

  // What Escape and the back button do: the `onBack` override, else `onDismiss` (the route's
  // handle answers none), else the route closes.
  void back();
  // Takes the route and its dialogs off the overlay.
  void close();

  // Emitted when the page becomes the one shown (pushed or uncovered), and when it stops being it
  // (covered or closed).
  sigc::signal<void()>& signalShown() { return shown_; }
  sigc::signal<void()>& signalHidden() { return hidden_; }

  // Set by `pushPage`: a back without a value.
  std::function<void()> onDismiss;
  // Called when the route is gone for good without `close` (its overlay destroyed).
  std::function<void()> onDestroyedOpen;

 private:
  friend class AppOverlay;
  PageRouteOptions options_;
  AppOverlay* overlay_ = nullptr;
  bool closed_ = false;
  // What had the focus when the page was pushed: it has it back when the page closes.
  WeakWidget opener_;
  sigc::signal<void()> shown_;
  sigc::signal<void()> hidden_;
};

template <typename T>
using PageHandle = RouteHandle<T, PageRoute>;
template <typename T>
using PageBuilder = std::function<Gtk::Widget*(PageHandle<T>&)>;
template <typename T>
using PageCallback = std::function<void(std::optional<T>)>;

// Pushes the page the builder makes onto the overlay of `context`; `onResult` gets the value the
// page closes with, or none when the user went back (Escape, the back button).
template <typename T>
std::shared_ptr<PageHandle<T>> pushPage(Gtk::Widget& context, PageBuilder<T> builder,
                                        PageCallback<T> onResult, PageRouteOptions options = {});

// Reports a route asked for outside any overlay (a programming error the user would only see as a
// dialog that never appears).
void reportNoOverlay(const char* what);

}  // namespace quorvel::ui

#include "app/ui/components/common/app_overlay.h"

namespace quorvel::ui {

template <typename T>
std::shared_ptr<PageHandle<T>> pushPage(Gtk::Widget& context, PageBuilder<T> builder,
                                        PageCallback<T> onResult, PageRouteOptions options) {
  auto handle = std::make_shared<PageHandle<T>>();
  AppOverlay* overlay = AppOverlay::of(context);
  if (!overlay) {
    reportNoOverlay("a page");
    handle->answerWithoutRoute(std::move(onResult));
    return handle;
  }
  Gtk::Widget* content = builder(*handle);
  auto* route = Gtk::manage(new PageRoute(*content, std::move(options)));
  route->onDismiss = [weak = handle->weak()] { closeIfOpen(weak); };
  attachRoute(handle, route, std::move(onResult));
  overlay->pushRoute(*route);
  return handle;
}

}  // namespace quorvel::ui
