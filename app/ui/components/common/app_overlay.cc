#include "app/ui/components/common/app_overlay.h"

#include <algorithm>

#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

AppOverlay::AppOverlay() {
  get_style_context()->add_class("app-root");
  routes_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  routes_.set_transition_duration(200);
  add(routes_);
  routes_.show();
  snackBars_ = std::make_unique<SnackBarManager>(*this);
}

AppOverlay::~AppOverlay() = default;

AppOverlay* AppOverlay::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* overlay = dynamic_cast<AppOverlay*>(w)) return overlay;
  }
  // A widget inside a popup window finds the overlay of the window it belongs to.
  if (auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel())) {
    if (Gtk::Window* parent = window->get_transient_for()) {
      if (auto* child = parent->get_child()) return of(*child);
    }
    if (auto* child = window->get_child(); child && child != &widget) {
      if (auto* overlay = dynamic_cast<AppOverlay*>(child)) return overlay;
    }
  }
  return nullptr;
}

void AppOverlay::pushRoute(Gtk::Widget& page) {
  pages_.push_back(&page);
  routes_.add(page);
  page.show();
  routes_.set_visible_child(page);
}

void AppOverlay::popRoute() {
  if (pages_.empty()) return;
  Gtk::Widget* top = pages_.back();
  pages_.pop_back();
  if (!pages_.empty()) routes_.set_visible_child(*pages_.back());
  routes_.remove(*top);
}

Gtk::Widget* AppOverlay::currentRoute() const { return pages_.empty() ? nullptr : pages_.back(); }

void AppOverlay::addToLayer(Gtk::Widget& child, OverlayLayer layer) {
  layered_.push_back({&child, layer});
  add_overlay(child);
  child.show();
  restack();
}

void AppOverlay::removeFromLayer(Gtk::Widget& child) {
  auto it = std::find_if(layered_.begin(), layered_.end(),
                         [&](const Entry& e) { return e.widget == &child; });
  if (it == layered_.end()) return;
  layered_.erase(it);
  if (&child == card_) card_ = nullptr;
  Gtk::Container::remove(child);
}

int AppOverlay::modalCount() const {
  return static_cast<int>(std::count_if(layered_.begin(), layered_.end(), [](const Entry& e) {
    return e.layer == OverlayLayer::modal;
  }));
}

Gtk::Widget* AppOverlay::topModal() const {
  for (auto it = layered_.rbegin(); it != layered_.rend(); ++it) {
    if (it->layer == OverlayLayer::modal) return it->widget;
  }
  return nullptr;
}

void AppOverlay::setCard(Gtk::Widget* card) {
  if (card_) removeFromLayer(*card_);
  card_ = card;
  if (card) addToLayer(*card, OverlayLayer::card);
}

void AppOverlay::restack() {
  // Stable: within a layer the opening order stays.
  std::stable_sort(layered_.begin(), layered_.end(), [](const Entry& a, const Entry& b) {
    return static_cast<int>(a.layer) < static_cast<int>(b.layer);
  });
  for (std::size_t i = 0; i < layered_.size(); ++i) {
    reorder_overlay(*layered_[i].widget, static_cast<int>(i));
  }
}

Cairo::RefPtr<Cairo::ImageSurface> AppOverlay::snapshotBelow(Gtk::Widget* upTo) {
  const int w = std::max(1, get_allocated_width());
  const int h = std::max(1, get_allocated_height());
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  if (auto* window = get_toplevel()) {
    // The window background first, so translucent pages blur against it.
    auto style = window->get_style_context();
    style->render_background(cr, 0, 0, w, h);
  }
  if (routes_.get_realized()) gtk_widget_draw(GTK_WIDGET(routes_.gobj()), cr->cobj());
  for (const Entry& e : layered_) {
    if (e.widget == upTo) break;
    if (!e.widget->get_realized() || !e.widget->get_visible()) continue;
    Gtk::Allocation a = e.widget->get_allocation();
    cr->save();
    cr->translate(a.get_x() - get_allocation().get_x(), a.get_y() - get_allocation().get_y());
    gtk_widget_draw(e.widget->gobj(), cr->cobj());
    cr->restore();
  }
  return surface;
}

}  // namespace quorvel::ui
