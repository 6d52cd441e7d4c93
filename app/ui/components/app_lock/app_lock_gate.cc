#include "app/ui/components/app_lock/app_lock_gate.h"

#include "app/providers/app_lock_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

// The surface colour with the lock icon in its centre.
class PrivacyCover : public Gtk::EventBox {
 public:
  PrivacyCover() {
    set_name("app-lock-privacy-cover");
    set_app_paintable(true);
    auto* icon = Gtk::manage(new AppIcon("lock", 40, UiTheme::instance().theme().colorScheme.primary));
    icon->set_halign(Gtk::ALIGN_CENTER);
    icon->set_valign(Gtk::ALIGN_CENTER);
    add(*icon);
    show_all();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const color::Argb surface = UiTheme::instance().theme().colorScheme.surface;
    cr->set_source_rgb(color::redOf(surface) / 255.0, color::greenOf(surface) / 255.0,
                       color::blueOf(surface) / 255.0);
    cr->paint();
    return Gtk::EventBox::on_draw(cr);
  }
};

void moved(GtkEventController*, double, double, gpointer lock) {
  static_cast<AppLockProvider*>(lock)->noteActivity();
}

}  // namespace

AppLockGate::AppLockGate(Gtk::Widget& content, AppLockProvider& lock,
                         const CatalogHolder& catalog, AppLockExits exits)
    : content_(content), lock_(lock), catalog_(catalog), exits_(std::move(exits)) {
  set_name("app-lock-gate");
  add(content_);
  content_.show();
  // Pointer input anywhere in the window is seen on its way down, and left to its target.
  GtkWidget* self = GTK_WIDGET(gobj());
  motion_ = gtk_event_controller_motion_new(self);
  // Motion only: a capturing scroll controller keeps wheel events from the widgets below, and a
  // press or a scroll comes with the motion that brought the pointer there.
  gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
  g_signal_connect(motion_, "motion", G_CALLBACK(moved), &lock_);
  lockListener_ = lock_.addListener([this] { update(); });
  update();
}

AppLockGate::~AppLockGate() {
  lockListener_.disconnect();
  keyConnection_.disconnect();
  focusLater_.disconnect();
  forgetFocus();
  g_object_unref(motion_);
}

void AppLockGate::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Overlay::on_hierarchy_changed(previousToplevel);
  watchKeys();
}

void AppLockGate::watchKeys() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == keyWindow_) return;
  keyConnection_.disconnect();
  keyWindow_ = window;
  if (!window) return;
  // Before the window hands the key on: seen, and never handled here.
  keyConnection_ = window->signal_event().connect(
      [this](GdkEvent* event) {
        if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) lock_.noteActivity();
        return false;
      },
      false);
}

void AppLockGate::rememberFocus() {
  forgetFocus();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (!focus || !focus->is_ancestor(content_)) return;
  focused_ = GTK_WIDGET(focus->gobj());
  g_object_add_weak_pointer(G_OBJECT(focused_), reinterpret_cast<gpointer*>(&focused_));
}

void AppLockGate::forgetFocus() {
  if (focused_)
    g_object_remove_weak_pointer(G_OBJECT(focused_), reinterpret_cast<gpointer*>(&focused_));
  focused_ = nullptr;
}

void AppLockGate::restoreFocus() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || blocked_) return;
  GtkWidget* focused = focused_;
  forgetFocus();
  if (focused && gtk_widget_is_ancestor(focused, GTK_WIDGET(content_.gobj())) &&
      gtk_widget_is_drawable(focused) && gtk_widget_is_sensitive(focused) &&
      gtk_widget_get_can_focus(focused)) {
    gtk_widget_grab_focus(focused);
    return;
  }
  window->unset_focus();
  content_.child_focus(Gtk::DIR_TAB_FORWARD);
}

void AppLockGate::blockContent(bool blocked, bool unmapped) {
  content_.set_sensitive(!blocked);
  gtk_widget_set_child_visible(GTK_WIDGET(content_.gobj()), !unmapped);
}

void AppLockGate::update() {
  const bool locked = lock_.isLocked();
  const bool covered = lock_.isObscured() && lock_.isEnabled() && !locked;
  const bool blocked = locked || covered;
  if (blocked && !blocked_) rememberFocus();
  const bool unblocked = blocked_ && !blocked;
  blocked_ = blocked;
  blockContent(blocked, locked);

  if (covered && !cover_) {
    cover_ = std::make_unique<PrivacyCover>();
    add_overlay(*cover_);
  } else if (!covered && cover_) {
    Gtk::Container::remove(*cover_);
    cover_.reset();
  }

  if (locked && !screen_) {
    screen_ = std::make_unique<AppLockScreen>(lock_, catalog_, exits_);
    add_overlay(*screen_);
    screen_->show();
    screen_->takeFocus();
  } else if (!locked && screen_) {
    screen_->retire();
    Gtk::Container::remove(*screen_);
    // Not inside the screen's own call: the PIN check that unlocked may still be on the stack.
    Glib::signal_idle().connect_once([screen = std::shared_ptr<AppLockScreen>(std::move(screen_))] {});
  }

  if (unblocked) {
    focusLater_.disconnect();
    focusLater_ = Glib::signal_idle().connect([this] {
      restoreFocus();
      return false;
    });
  }
}

}  // namespace quorvel::ui
