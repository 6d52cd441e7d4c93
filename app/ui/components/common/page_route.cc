/*
 * Wraps a page's content as an entry of the overlay's stack, finds the page a widget belongs to,
 * and carries back and close requests to the overlay. back() picks the first handler that is set
 * and otherwise falls through to close(), which has the overlay remove the route. The destructor
 * covers a route that dies while still open.
 */
#include "app/ui/components/common/page_route.h"

#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/modal_route.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

PageRoute::PageRoute(Gtk::Widget& content, PageRouteOptions options)
    : options_(std::move(options)) {
  get_style_context()->add_class("app-page-route");
  set_visible_window(false);
  add(content);
  content.show();
}

PageRoute::~PageRoute() {
  if (overlay_) overlay_->forgetRoute(*this);
  if (!closed_ && onDestroyedOpen) onDestroyedOpen();
}

PageRoute* PageRoute::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w;) {
    if (auto* page = dynamic_cast<PageRoute*>(w)) return page;
    if (auto* modal = dynamic_cast<ModalRoute*>(w)) return modal->owner();
    // A popup menu belongs to the widget it was opened from.
    if (auto* menu = dynamic_cast<Gtk::Menu*>(w)) {
      // A menu without an attach widget ends the walk, and the answer is nullptr.
      w = menu->get_attach_widget();
      continue;
    }
    w = w->get_parent();
  }
  return nullptr;
}

bool PageRoute::isCurrent() const { return overlay_ && overlay_->currentRoute() == this; }

void PageRoute::back() {
  if (closed_) return;
  if (options_.onBack) {
    options_.onBack();
  } else if (onDismiss) {
    onDismiss();
  } else {
    close();
  }
}

void PageRoute::close() {
  if (closed_) return;
  // Removing a managed route destroys it; nothing of `this` is touched afterwards.
  if (overlay_) {
    overlay_->removeRoute(*this);
  } else {
    // Off any overlay there is nothing to remove; the flag alone turns later back() and close()
    // calls into no-ops.
    closed_ = true;
  }
}

void reportNoOverlay(const char* what) {
  reportError("opening a route", std::string(what) + " was opened outside the window's overlay");
}

}  // namespace quorvel::ui
