#include "app/ui/components/app_lock/app_lock_gate.h"

#include <algorithm>
#include <optional>
#include <vector>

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

// Every input event of the process is seen before the toolkit hands it to a widget, and passed
// on untouched: nothing below can take it first (a list keeps its wheel, a button its press, a
// menu its keys). One handler serves every gate; the toolkit's own returns with the last of them.
std::vector<AppLockProvider*>& inputWatchers() {
  static std::vector<AppLockProvider*> watchers;
  return watchers;
}

bool isInput(GdkEventType type) {
  switch (type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
      return true;
    default:
      return false;
  }
}

void seeInput(GdkEvent* event, gpointer) {
  if (isInput(event->type)) {
    for (AppLockProvider* lock : inputWatchers()) lock->noteActivity();
  }
  gtk_main_do_event(event);
}

void watchInput(AppLockProvider& lock) {
  auto& watchers = inputWatchers();
  if (watchers.empty()) gdk_event_handler_set(seeInput, nullptr, nullptr);
  watchers.push_back(&lock);
}

void unwatchInput(AppLockProvider& lock) {
  auto& watchers = inputWatchers();
  watchers.erase(std::remove(watchers.begin(), watchers.end(), &lock), watchers.end());
  if (watchers.empty()) {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
}

// Gives a widget the focus without the toolkit's select-all of a text field: the caret of a text
// field goes to `caret` (where it is when none), and nothing stays selected, so the next key
// types where the user left off instead of replacing the text.
void focusAtCaret(GtkWidget* widget, std::optional<int> caret) {
  if (GTK_IS_ENTRY(widget)) {
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(widget));
    GtkEditable* editable = GTK_EDITABLE(widget);
    gtk_editable_set_position(editable, caret ? *caret : gtk_editable_get_position(editable));
    return;
  }
  gtk_widget_grab_focus(widget);
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    gtk_text_buffer_select_range(buffer, &at, &at);
  }
}

// Whether `dialog` stands over `window`, directly or over another dialog that does.
bool standsOver(GtkWindow* dialog, GtkWindow* window) {
  for (GtkWindow* parent = gtk_window_get_transient_for(dialog); parent;
       parent = gtk_window_get_transient_for(parent)) {
    if (parent == window) return true;
  }
  return false;
}

}  // namespace

AppLockGate::AppLockGate(Gtk::Widget& content, AppLockProvider& lock,
                         const CatalogHolder& catalog, AppLockExits exits)
    : content_(content), lock_(lock), catalog_(catalog), exits_(std::move(exits)) {
  set_name("app-lock-gate");
  add(content_);
  content_.show();
  watchInput(lock_);
  lockListener_ = lock_.addListener([this] { update(); });
  update();
}

AppLockGate::~AppLockGate() {
  lockListener_.disconnect();
  unwatchInput(lock_);
  focusLater_.disconnect();
  forgetFocus();
}

void AppLockGate::rememberFocus() {
  forgetFocus();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (!focus || !focus->is_ancestor(content_)) return;
  focused_ = GTK_WIDGET(focus->gobj());
  focusedCaret_ = GTK_IS_EDITABLE(focused_) ? gtk_editable_get_position(GTK_EDITABLE(focused_)) : 0;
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
  const int caret = focusedCaret_;
  forgetFocus();
  if (focused && gtk_widget_is_ancestor(focused, GTK_WIDGET(content_.gobj())) &&
      gtk_widget_is_drawable(focused) && gtk_widget_is_sensitive(focused) &&
      gtk_widget_get_can_focus(focused)) {
    focusAtCaret(focused, caret);
    return;
  }
  window->unset_focus();
  content_.child_focus(Gtk::DIR_TAB_FORWARD);
  // Reached as by Tab, a text field selects its whole text.
  if (Gtk::Widget* now = window->get_focus()) focusAtCaret(now->gobj(), std::nullopt);
}

void AppLockGate::closeWhatLiesAbove(bool dialogsToo) {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // Collected first: closing one may close or free others.
  std::vector<GtkWidget*> menus;
  std::vector<GtkWidget*> dialogs;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWindow* top = GTK_WINDOW(l->data);
    if (top == window->gobj() || !gtk_widget_get_visible(GTK_WIDGET(top))) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(top));
    // A sub-menu closes with the menu it came from.
    if (child && GTK_IS_MENU(child) && !gtk_menu_shell_get_parent_shell(GTK_MENU_SHELL(child))) {
      menus.push_back(GTK_WIDGET(g_object_ref(child)));
    } else if (dialogsToo && GTK_IS_DIALOG(top) && standsOver(top, window->gobj())) {
      dialogs.push_back(GTK_WIDGET(g_object_ref(top)));
    }
  }
  g_list_free(toplevels);
  for (GtkWidget* menu : menus) {
    gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    g_object_unref(menu);
  }
  // Answered as by their cancel button, so whoever waits for one goes on.
  for (GtkWidget* dialog : dialogs) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_object_unref(dialog);
  }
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
  // A menu over hidden content would still act on it, and its grab would keep the keys from the
  // lock screen; a dialog of its own window would stay usable above the lock.
  const bool closeAbove = (blocked && !blocked_) || (locked && !screen_);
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

  if (closeAbove) closeWhatLiesAbove(locked);

  if (unblocked) {
    focusLater_.disconnect();
    focusLater_ = Glib::signal_idle().connect([this] {
      restoreFocus();
      return false;
    });
  }
}

}  // namespace quorvel::ui
