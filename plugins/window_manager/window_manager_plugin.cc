/*
 * Controls the GTK window that holds the view and turns its signals into WindowEvents for one
 * listener. Nearly every method goes through window(), which looks the window up on first use and
 * connects the signal handlers once it is found. The handlers get the object as a raw pointer, so
 * the destructor disconnects them. A weak pointer clears window_ when the window is destroyed,
 * after which commands do nothing and queries return defaults.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include <gdk/gdkx.h>

#include "toolkit/facades/window_manager_facade.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

class GtkWindowManager final : public WindowManagerFacade {
 public:
  explicit GtkWindowManager(ToolkitView* view) : view_(view) {}

  // Uses window_ directly, since window() could attach handlers to an object that is going away.
  // If the window went first, the weak pointer has made window_ null and there is nothing left to
  // disconnect.
  ~GtkWindowManager() override {
    if (!window_) return;
    g_clear_signal_handler(&focusOnMap_, window_);
    for (gulong handler : handlers_) g_signal_handler_disconnect(window_, handler);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }

  void show() override {
    if (GtkWindow* w = window()) gtk_window_present(w);
  }
  void hide() override {
    if (GtkWindow* w = window()) gtk_widget_hide(GTK_WIDGET(w));
  }
  void focus() override {
    if (GtkWindow* w = window()) gtk_window_present(w);
  }
  // With a token, the startup id has to be set before the window is presented, and the focus
  // request rests on it. Without one, requestTime supplies a current timestamp and a hidden window
  // gets a second focus request once it is mapped.
  void present(const std::string& activationToken) override {
    GtkWindow* w = window();
    if (!w) return;
    if (!activationToken.empty()) gtk_window_set_startup_id(w, activationToken.c_str());
    // Read before presenting, which makes the window visible.
    const bool hidden = !gtk_widget_get_visible(GTK_WIDGET(w));
    gtk_window_deiconify(w);
    if (!activationToken.empty()) {
      gtk_window_present(w);
      return;
    }
    gtk_window_present_with_time(w, requestTime(w));
    // Asked while the window manager did not have the window yet, the focus may stay where it
    // went when the window was hidden: asked once more when the window is on screen.
    if (hidden && !focusOnMap_) {
      // A nonzero id means a handler is still waiting for the map, so repeated calls do not pile
      // up handlers.
      focusOnMap_ = g_signal_connect(w, "map-event", G_CALLBACK(onMappedToFocus), self());
    }
  }
  bool isVisible() const override {
    GtkWindow* w = window();
    return w && gtk_widget_get_visible(GTK_WIDGET(w));
  }
  bool isFocused() const override {
    GtkWindow* w = window();
    return w && gtk_window_is_active(w);
  }

  void minimize() override {
    if (GtkWindow* w = window()) gtk_window_iconify(w);
  }
  void maximize() override {
    if (GtkWindow* w = window()) gtk_window_maximize(w);
  }
  void unmaximize() override {
    if (GtkWindow* w = window()) gtk_window_unmaximize(w);
  }
  void restore() override {
    if (GtkWindow* w = window()) {
      gtk_window_deiconify(w);
      gtk_window_present(w);
    }
  }
  bool isMaximized() const override {
    GtkWindow* w = window();
    return w && gtk_window_is_maximized(w);
  }
  bool isMinimized() const override { return hasState(GDK_WINDOW_STATE_ICONIFIED); }
  bool isFullScreen() const override { return hasState(GDK_WINDOW_STATE_FULLSCREEN); }

  WindowBounds bounds() const override {
    WindowBounds b;
    GtkWindow* w = window();
    if (!w) return b;
    gtk_window_get_position(w, &b.x, &b.y);
    gtk_window_get_size(w, &b.width, &b.height);
    return b;
  }
  void setBounds(const WindowBounds& b) override {
    GtkWindow* w = window();
    if (!w) return;
    gtk_window_move(w, b.x, b.y);
    // A size that is not positive leaves the current one alone: {40, 30, 0, 600} only moves the
    // window.
    if (b.width > 0 && b.height > 0) gtk_window_resize(w, b.width, b.height);
  }
  void setMinimumSize(int width, int height) override {
    GtkWindow* w = window();
    if (!w) return;
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = height;
    // The mask makes GTK read the minimum size only, so the zeros in the other fields of hints set
    // no limits.
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  void setPreventClose(bool prevent) override {
    // Called for its side effect: it connects onDelete, without which the flag would not hold back
    // a close.
    window();
    preventClose_ = prevent;
  }
  bool isPreventClose() const override { return preventClose_; }
  void close() override {
    // Takes the same way as the close button, through delete-event, so onDelete can hold it back;
    // destroy() goes past that check.
    if (GtkWindow* w = window()) gtk_window_close(w);
  }
  void destroy() override {
    if (GtkWindow* w = window()) gtk_widget_destroy(GTK_WIDGET(w));
  }

  void setTitleBarStyle(TitleBarStyle style) override {
    GtkWindow* w = window();
    if (!w) return;
    const bool visible = style == TitleBarStyle::kNormal;
    if (GtkWidget* titlebar = gtk_window_get_titlebar(w)) {
      // The application draws its own title bar in place of the host's header bar.
      gtk_widget_set_visible(titlebar, visible);
    } else {
      // Without a custom title bar widget the frame is the window manager's, so the decoration
      // hint is changed instead.
      gtk_window_set_decorated(w, visible);
    }
  }

  void startDragging() override {
    GtkWindow* w = window();
    if (!w) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    // Gives root coordinates, which gtk_window_begin_move_drag expects, rather than coordinates
    // within the window.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
  }

  void setTitle(const std::string& title) override {
    GtkWindow* w = window();
    if (!w) return;
    gtk_window_set_title(w, title.c_str());
    // The type check is false for null too, so it covers a window without a title bar as well as
    // one with another widget there. A header bar draws its own title, hence both are set.
    if (GtkWidget* titlebar = gtk_window_get_titlebar(w); GTK_IS_HEADER_BAR(titlebar)) {
      gtk_header_bar_set_title(GTK_HEADER_BAR(titlebar), title.c_str());
    }
  }
  std::string title() const override {
    GtkWindow* w = window();
    if (!w) return {};
    // Looks at the header bar's title first, then at the window's, and returns an empty string
    // when both are null.
    if (GtkWidget* titlebar = gtk_window_get_titlebar(w); GTK_IS_HEADER_BAR(titlebar)) {
      const char* title = gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar));
      if (title) return title;
    }
    const char* title = gtk_window_get_title(w);
    return title ? title : "";
  }

  void setEventListener(std::function<void(WindowEvent)> listener) override {
    // Attaches the window now, so events reach the listener even if no other method is called.
    window();
    listener_ = std::move(listener);
  }

 private:
  // The view's window, attached on first use (the view may be put into it after registration).
  GtkWindow* window() const {
    // While the view has no window, attached_ stays false and each call looks again. After the
    // window is destroyed, attached_ is still true with window_ null, so no second window is
    // looked up and the old handler ids are not mixed with new ones.
    if (!window_ && !attached_) {
      window_ = toolkit_view_get_window(view_);
      if (window_) attach();
    }
    return window_;
  }

  void attach() const {
    attached_ = true;
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    // The starting bounds give the first configure-event something to compare with, so it reports
    // real changes only.
    gtk_window_get_position(window_, &last_.x, &last_.y);
    gtk_window_get_size(window_, &last_.width, &last_.height);
    handlers_ = {
        g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), self()),
        g_signal_connect(window_, "window-state-event", G_CALLBACK(onState), self()),
        g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), self()),
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), self()),
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(onFocusOut), self()),
    };
  }

  // Queries such as isVisible() are const yet may be the first to attach, while the handlers need
  // a mutable object.
  gpointer self() const { return const_cast<GtkWindowManager*>(this); }

  // A request to come forward without the desktop's token (the tray icon's click, its menu)
  // is the user's of this moment. GTK would date it at the last input the window itself had,
  // before it was hidden: the window manager then keeps the focus where it went meanwhile.
  static guint32 requestTime(GtkWindow* w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // Only X11 has a server clock to ask, at the cost of a round trip. Elsewhere, or before the
    // window is realized, GDK_CURRENT_TIME is used.
    if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
    return GDK_CURRENT_TIME;
  }

  bool hasState(GdkWindowState state) const {
    GtkWindow* w = window();
    if (!w) return false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // An unrealized window has no GdkWindow yet and counts as having none of the states.
    return gdk && (gdk_window_get_state(gdk) & state);
  }

  void send(WindowEvent event) {
    if (listener_) listener_(event);
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowManager*>(data);
    // FALSE lets GTK go on and destroy the window; TRUE stops it. The listener therefore hears
    // kClose only while closing is prevented, and has to end the window itself, for example with
    // destroy().
    if (!self->preventClose_) return FALSE;
    self->send(WindowEvent::kClose);
    return TRUE;
  }

  static gboolean onState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkWindowManager*>(data);
    // Only bits that changed are reported: minimizing a maximized window sends kMinimize and no
    // second kMaximize. One event can send several when several bits change together.
    const auto changed = event->changed_mask;
    const auto now = event->new_window_state;
    if (changed & GDK_WINDOW_STATE_MAXIMIZED) {
      self->send(now & GDK_WINDOW_STATE_MAXIMIZED ? WindowEvent::kMaximize
                                                  : WindowEvent::kUnmaximize);
    }
    if (changed & GDK_WINDOW_STATE_ICONIFIED) {
      self->send(now & GDK_WINDOW_STATE_ICONIFIED ? WindowEvent::kMinimize : WindowEvent::kRestore);
    }
    if (changed & GDK_WINDOW_STATE_FULLSCREEN) {
      self->send(now & GDK_WINDOW_STATE_FULLSCREEN ? WindowEvent::kEnterFullScreen
                                                   : WindowEvent::kLeaveFullScreen);
    }
    return FALSE;
  }

  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<GtkWindowManager*>(data);
    WindowBounds now;
    gtk_window_get_position(GTK_WINDOW(widget), &now.x, &now.y);
    gtk_window_get_size(GTK_WINDOW(widget), &now.width, &now.height);
    const WindowBounds before = self->last_;
    // Stored before the listener runs, so a configure-event handled during the callback compares
    // with the new bounds. Going from {0, 0, 800, 600} to {10, 0, 800, 600} sends kMove alone; a
    // change of both sends kMove, then kResize.
    self->last_ = now;
    if (now.x != before.x || now.y != before.y) self->send(WindowEvent::kMove);
    if (now.width != before.width || now.height != before.height) {
      self->send(WindowEvent::kResize);
    }
    return FALSE;
  }

  static gboolean onMappedToFocus(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowManager*>(data);
    // Runs for one map only. This also sets the id back to 0, which lets a later present() connect
    // again.
    g_clear_signal_handler(&self->focusOnMap_, widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk) gdk_window_focus(gdk, requestTime(GTK_WINDOW(widget)));
    return FALSE;
  }

  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWindowManager*>(data)->send(WindowEvent::kFocus);
    return FALSE;
  }
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWindowManager*>(data)->send(WindowEvent::kBlur);
    return FALSE;
  }

  ToolkitView* view_;
  // Null before the first successful lookup and again once the window is destroyed; not owned.
  mutable GtkWindow* window_ = nullptr;
  // Set once and not reset, which tells a window that is gone from one not found yet.
  mutable bool attached_ = false;
  mutable std::vector<gulong> handlers_;
  // Bounds at the last configure-event, kept to tell a move from a resize.
  mutable WindowBounds last_;
  bool preventClose_ = false;
  gulong focusOnMap_ = 0;
  std::function<void(WindowEvent)> listener_;
};

}  // namespace

void registerWindowManagerPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<WindowManagerFacade>(std::make_shared<GtkWindowManager>(registrar.view()));
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerWindowManagerPlugin)
