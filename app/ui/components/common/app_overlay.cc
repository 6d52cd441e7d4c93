#include "app/ui/components/common/app_overlay.h"

#include <algorithm>
#include <utility>

#include <gdk/gdkkeysyms.h>

#include "app/ui/components/common/backdrop_blur.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

AppOverlay::AppOverlay() {
  get_style_context()->add_class("app-root");
  // Assistive technology tells the pages from the dialogs and sheets over them.
  atk_object_set_role(gtk_widget_get_accessible(Gtk::Widget::gobj()), ATK_ROLE_LAYERED_PANE);
  routes_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  routes_.set_transition_duration(200);
  tabIntoShownChildOnly(routes_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  add(routes_);
  routes_.show();
  snackBars_ = std::make_unique<SnackBarManager>(*this);
  // A window shown (again) with nothing focused gets the focus in its top layer.
  signal_map().connect([this] { ensureFocusLater(); });
  // Before its children go: a route closed by one of them (a page's menu in its destructor) must
  // not fade on widgets already gone.
  destroyHandler_ = g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                       static_cast<AppOverlay*>(self)->tearingDown_ = true;
                                     }),
                                     this);
}

namespace {

// An unmanaged page belongs to whoever made it; only the route around it goes.
void releaseContent(PageRoute& route) {
  if (Gtk::Widget* content = route.content(); content && !content->is_managed_()) route.remove();
}

// gtkmm keeps a managed widget that leaves its container alive for another one; nothing that
// leaves the overlay comes back, so it is freed (with its content and whatever listens there).
void removeAndFree(Gtk::Container& parent, Gtk::Widget& child) {
  const bool managed = child.is_managed_();
  parent.remove(child);
  if (managed) delete &child;
}

}  // namespace

AppOverlay::~AppOverlay() {
  focusCheck_.disconnect();
  focusTold_.disconnect();
  windowFocus_.disconnect();
  windowActive_.disconnect();
  tearingDown_ = true;
  if (gobj() != nullptr) g_signal_handler_disconnect(gobj(), destroyHandler_);
  // Open pages answer none now, while the overlay (its snack bars) still stands for whoever
  // listens, rather than from the destruction of the widgets below.
  const std::vector<PageRoute*> pages = std::exchange(pages_, {});
  for (PageRoute* page : pages) {
    page->overlay_ = nullptr;
    page->closed_ = true;
    auto unanswered = std::move(page->onDestroyedOpen);
    page->onDestroyedOpen = nullptr;
    releaseContent(*page);
    if (unanswered) unanswered();
  }
  for (const Entry& e : std::vector<Entry>(layered_)) {
    if (auto* modal = dynamic_cast<ModalRoute*>(e.widget)) modal->ownerGone();
  }
  // The children leave while the entries still stand: the base's destructor would report each
  // removal to this half-destroyed overlay. When GTK disposed the overlay first there is no
  // container left to empty.
  if (gobj() != nullptr) {
    for (Gtk::Widget* child : get_children()) removeAndFree(*this, *child);
  }
}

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

void AppOverlay::pushRoute(PageRoute& route) {
  PageRoute* covered = currentRoute();
  route.overlay_ = this;
  route.opener_.set(windowFocus(*this));
  pages_.push_back(&route);
  routes_.add(route);
  // The dialogs of the covered page go out of reach first: the page is within reach as it is
  // shown, and a content that takes the focus then keeps it.
  followShownPage();
  // Out of the covered page before the stack switches, which would move the focus on by itself.
  leaveWithFocus(covered);
  route.show();
  routes_.set_visible_child(route);
  if (covered) covered->signalHidden().emit();
  route.signalShown().emit();
  focusPushedPage(route);
}

PageRoute& AppOverlay::pushRoute(Gtk::Widget& page) {
  auto* route = Gtk::manage(new PageRoute(page));
  pushRoute(*route);
  return *route;
}

void AppOverlay::popRoute() {
  if (PageRoute* top = currentRoute()) top->close();
}

void AppOverlay::removeRoute(PageRoute& route) {
  auto it = std::find(pages_.begin(), pages_.end(), &route);
  if (it == pages_.end()) return;
  const bool wasCurrent = &route == currentRoute();
  dismissModalsOf(route);
  pages_.erase(it);
  route.overlay_ = nullptr;
  route.closed_ = true;
  // Closed by the overlay (popRoute, a whole stack dropped) rather than by its handle: the handle
  // still answers, with none.
  auto unanswered = std::move(route.onDestroyedOpen);
  route.onDestroyedOpen = nullptr;
  if (wasCurrent) leaveWithFocus(&route);
  if (wasCurrent && !pages_.empty()) routes_.set_visible_child(*pages_.back());
  route.signalHidden().emit();
  releaseContent(route);
  const bool managed = route.is_managed_();
  routes_.remove(route);
  followShownPage();
  if (wasCurrent && !pages_.empty()) pages_.back()->signalShown().emit();
  if (wasCurrent) focusTopLayer(route.opener_.get());
  if (unanswered) unanswered();
  // Freed on the next turn: the page may be closing from one of its own handlers.
  if (managed) Glib::signal_idle().connect_once([gone = &route] { delete gone; });
}

void AppOverlay::forgetRoute(PageRoute& route) {
  pages_.erase(std::remove(pages_.begin(), pages_.end(), &route), pages_.end());
  for (const Entry& e : layered_) {
    if (auto* modal = dynamic_cast<ModalRoute*>(e.widget); modal && modal->owner() == &route) {
      modal->forgetOwner();
    }
  }
}

void AppOverlay::on_remove(Gtk::Widget* child) {
  // Also reached while the window is destroyed: no entry may outlive its widget.
  layered_.erase(std::remove_if(layered_.begin(), layered_.end(),
                                [child](const Entry& e) { return e.widget == child; }),
                 layered_.end());
  if (child == card_) card_ = nullptr;
  Gtk::Overlay::on_remove(child);
  updateInert();
}

PageRoute* AppOverlay::currentRoute() const { return pages_.empty() ? nullptr : pages_.back(); }

void AppOverlay::dismissModalsOf(const PageRoute& page) {
  std::vector<ModalRoute*> owned;
  for (const Entry& e : layered_) {
    auto* modal = dynamic_cast<ModalRoute*>(e.widget);
    if (e.layer == OverlayLayer::modal && modal && modal->owner() == &page) owned.push_back(modal);
  }
  // The newest first, as a user closing them one by one would.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->ownerGone();
}

void AppOverlay::windowClosing() {
  tearingDown_ = true;
  std::vector<ModalRoute*> open;
  for (const Entry& e : layered_) {
    auto* modal = dynamic_cast<ModalRoute*>(e.widget);
    if (e.layer == OverlayLayer::modal && modal && !modal->closing()) open.push_back(modal);
  }
  // The newest first, as a user closing them one by one would. Routes close at once now, and
  // stay in the overlay until it goes with the window.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (auto keep = (*it)->onWindowClosing) keep();
  }
}

bool AppOverlay::goBack() {
  // The dialogs of a covered page wait below; only those of the shown one keep it, and one on its
  // way out no longer does: the Escape after the one that closed it leaves the page.
  if (topOpenModal() || pages_.size() < 2) return false;
  PageRoute* top = pages_.back();
  if (!top->options().canGoBack) return false;
  top->back();
  return true;
}

bool AppOverlay::on_key_press_event(GdkEventKey* event) {
  if (Gtk::Overlay::on_key_press_event(event)) return true;
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool back = (event->keyval == GDK_KEY_Escape && modifiers == 0) ||
                    (event->keyval == GDK_KEY_Left && modifiers == GDK_MOD1_MASK) ||
                    event->keyval == GDK_KEY_Back;
  return back && goBack();
}

bool AppOverlay::on_button_press_event(GdkEventButton* event) {
  if (Gtk::Overlay::on_button_press_event(event)) return true;
  return event->type == GDK_BUTTON_PRESS && event->button == 8 && goBack();
}

void AppOverlay::addToLayer(Gtk::Widget& child, OverlayLayer layer) {
  layered_.push_back({&child, layer});
  add_overlay(child);
  child.set_visible(onShownPage(layered_.back()));
  restack();
}

void AppOverlay::removeFromLayer(Gtk::Widget& child) {
  auto it = std::find_if(layered_.begin(), layered_.end(),
                         [&](const Entry& e) { return e.widget == &child; });
  if (it == layered_.end()) return;
  removeAndFree(*this, child);  // on_remove drops the entry
}

bool AppOverlay::onShownPage(const Entry& entry) const {
  auto* modal = dynamic_cast<ModalRoute*>(entry.widget);
  return !modal || !modal->owner() || modal->owner() == currentRoute();
}

void AppOverlay::followShownPage() {
  // Also reached while the window goes away, when GTK may have destroyed the widgets already.
  if (gobj() == nullptr) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  for (const Entry& e : layered_) {
    if (e.layer != OverlayLayer::modal) continue;
    // Hidden, not only unmapped: the overlay keeps the window of a visible child over the page,
    // where it would catch the pointer. Keys must not reach it either.
    const bool shown = onShownPage(e);
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    if (!shown && focus && focus->is_ancestor(*e.widget)) window->unset_focus();
    e.widget->set_visible(shown);
  }
  updateInert();
}

Gtk::Widget* AppOverlay::topLayer() const {
  if (ModalRoute* modal = topOpenModal()) return modal;
  return currentRoute();
}

void AppOverlay::leaveWithFocus(Gtk::Widget* page) {
  Gtk::Widget* focus = windowFocus(*this);
  if (page && window_ && focus && focus->is_ancestor(*page)) window_->unset_focus();
}

void AppOverlay::focusPushedPage(PageRoute& route) {
  if (currentRoute() != &route || topOpenModal() || !route.get_mapped()) return;
  if (focusMarkedStart(route)) return;
  // A page that placed the focus itself while it was being shown keeps it there.
  Gtk::Widget* focus = windowFocus(*this);
  if (focus && focus->is_ancestor(route)) return;
  focusFirstControl(route);
}

void AppOverlay::focusTopLayer(Gtk::Widget* opener) {
  Gtk::Widget* top = topLayer();
  if (!top || !top->get_mapped()) return;
  if (opener && canTakeFocus(*opener) && (opener == top || opener->is_ancestor(*top))) {
    opener->grab_focus();
  } else if (auto* modal = dynamic_cast<ModalRoute*>(top)) {
    modal->takeFocus();
  } else {
    focusLayerStart(*top);
  }
}

void AppOverlay::restoreFocus(Gtk::Widget& closing, Gtk::Widget* opener) {
  // Dialogs closing as the window goes away have nothing to give the focus to.
  if (tearingDown() || !get_realized()) return;
  Gtk::Widget* focus = windowFocus(*this);
  // A layer that stays and holds the focus (a dialog opened over the closing one) keeps it.
  if (!focusLost(focus) && focus != &closing && !focus->is_ancestor(closing)) return;
  focusTopLayer(opener);
}

bool AppOverlay::focusLost(Gtk::Widget* focus) const {
  if (!focus) return true;
  // The window's embedder that holds the overlay takes no keys a person types into a screen.
  if (is_ancestor(*focus)) return true;
  // Hidden with what held it (a covered page, a closed dialog): keys would go nowhere visible.
  return focus->is_ancestor(const_cast<AppOverlay&>(*this)) && !focus->get_mapped();
}

void AppOverlay::ensureFocusLater() {
  if (focusCheck_.connected()) return;
  focusCheck_ = Glib::signal_idle().connect([this] {
    ensureFocus();
    return false;
  });
}

void AppOverlay::ensureFocus() {
  if (tearingDown() || !window_ || !window_->get_visible() || !get_mapped()) return;
  if (focusLost(window_->get_focus())) focusTopLayer(nullptr);
}

void AppOverlay::retellFocus() {
  Gtk::Widget* focus = window_ ? window_->get_focus() : nullptr;
  if (!focus || !focus->has_focus() || focus == retold_.get()) return;
  AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(focus->gobj()));
  const bool told = atk_state_set_contains_state(states, ATK_STATE_FOCUSED);
  g_object_unref(states);
  if (told) return;
  // Once for each control: one that never says it is focused is not taken round again.
  retold_.set(focus);
  int start = 0, end = 0;
  auto* field = dynamic_cast<Gtk::Editable*>(focus);
  const bool selected = field && field->get_selection_bounds(start, end);
  const int caret = field ? field->get_position() : 0;
  window_->unset_focus();
  focus->grab_focus();
  // Taking the focus selects a field's text; what was typed or chosen there stays as it was.
  if (field && selected) {
    field->select_region(start, end);
  } else if (field) {
    field->set_position(caret);
  }
}

void AppOverlay::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Overlay::on_hierarchy_changed(previousToplevel);
  watchWindow();
}

void AppOverlay::watchWindow() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == window_) return;
  windowFocus_.disconnect();
  windowActive_.disconnect();
  window_ = window;
  if (!window) return;
  windowFocus_ = window->signal_set_focus().connect([this](Gtk::Widget* focus) {
    if (focusLost(focus)) {
      ensureFocusLater();
    } else if (!focusTold_.connected()) {
      // After GTK has told assistive technology, which it does once the loop is idle.
      focusTold_ = Glib::signal_idle().connect(
          [this] {
            retellFocus();
            return false;
          },
          Glib::PRIORITY_LOW);
    }
  });
  // Back from the tray or from another window: typing goes on where the window left it.
  windowActive_ = window->property_is_active().signal_changed().connect([this] {
    if (window_ && window_->is_active()) ensureFocusLater();
  });
}

int AppOverlay::modalCount() const {
  return static_cast<int>(std::count_if(layered_.begin(), layered_.end(), [](const Entry& e) {
    return e.layer == OverlayLayer::modal;
  }));
}

Gtk::Widget* AppOverlay::topModal() const {
  for (auto it = layered_.rbegin(); it != layered_.rend(); ++it) {
    if (it->layer == OverlayLayer::modal && onShownPage(*it)) return it->widget;
  }
  return nullptr;
}

ModalRoute* AppOverlay::topOpenModal() const {
  for (auto it = layered_.rbegin(); it != layered_.rend(); ++it) {
    auto* modal = dynamic_cast<ModalRoute*>(it->widget);
    if (it->layer == OverlayLayer::modal && modal && !modal->closing() && onShownPage(*it))
      return modal;
  }
  return nullptr;
}

bool AppOverlay::aboveModals(const Gtk::Widget& widget) const {
  return std::any_of(layered_.begin(), layered_.end(), [&](const Entry& e) {
    return e.layer != OverlayLayer::modal && (&widget == e.widget || widget.is_ancestor(*e.widget));
  });
}

void AppOverlay::updateInert() {
  // Also reached while the window goes away, when GTK may have destroyed the widgets already.
  if (gobj() == nullptr || routes_.gobj() == nullptr) return;
  auto cover = std::find_if(layered_.rbegin(), layered_.rend(), [this](const Entry& e) {
    auto* modal = dynamic_cast<ModalRoute*>(e.widget);
    return e.layer == OverlayLayer::modal && modal && modal->covering() && onShownPage(e);
  });
  routes_.set_sensitive(cover == layered_.rend());
  for (auto it = layered_.rbegin(); it != layered_.rend(); ++it) {
    auto* modal = dynamic_cast<ModalRoute*>(it->widget);
    // A closing route stays insensitive for its fade-out.
    if (it->layer != OverlayLayer::modal || !modal || modal->closing()) continue;
    const bool behind = cover != layered_.rend() && it.base() < cover.base();
    modal->set_sensitive(!behind && onShownPage(*it));
  }
}

bool AppOverlay::on_focus(Gtk::DirectionType direction) {
  if (ModalRoute* top = topOpenModal()) return top->child_focus(direction);
  return Gtk::Overlay::on_focus(direction);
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

Cairo::RefPtr<Cairo::ImageSurface> AppOverlay::snapshotBelow(Gtk::Widget* upTo, int scale) {
  const int w = std::max(1, get_allocated_width());
  const int h = std::max(1, get_allocated_height());
  scale = std::max(1, scale);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, w / scale),
                                             std::max(1, h / scale));
  auto cr = Cairo::Context::create(surface);
  cr->scale(static_cast<double>(surface->get_width()) / w,
            static_cast<double>(surface->get_height()) / h);
  if (auto* window = get_toplevel()) {
    // The window background first, so translucent pages blur against it.
    auto style = window->get_style_context();
    style->render_background(cr, 0, 0, w, h);
  }
  if (routes_.get_realized()) gtk_widget_draw(GTK_WIDGET(routes_.gobj()), cr->cobj());
  for (const Entry& e : layered_) {
    if (e.widget == upTo) break;
    if (!e.widget->get_realized() || !e.widget->get_visible()) continue;
    // A dialog on its way out (the settings list whose row opened this one) is gone a moment
    // later; kept in the blurred copy it would stay behind as a ghost.
    if (auto* modal = dynamic_cast<ModalRoute*>(e.widget); modal && modal->closing()) continue;
    Gtk::Allocation a = e.widget->get_allocation();
    cr->save();
    cr->translate(a.get_x() - get_allocation().get_x(), a.get_y() - get_allocation().get_y());
    gtk_widget_draw(e.widget->gobj(), cr->cobj());
    cr->restore();
  }
  return surface;
}

}  // namespace quorvel::ui
