/*
 * Works out from two environment variables whether the application draws its own header bar, and
 * from the desktop's button-layout setting which caption buttons go at each end. `shared` does
 * both on first use. `takeOver` then hides the window's title bar or frame, records what it hid
 * and listens for state events, and `giveBack` undoes just what was recorded. Layout and state
 * changes both go out through `changed_`. The window and title bar pointers are weak, so they can
 * turn null between calls.
 */
#include "app/ui/shell/window_chrome.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace quorvel::ui {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view trimmedValue(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Splits the part at its commas and compares each trimmed item with the three kind names, so the
// text's order is kept: "icon, close,minimize" gives close, then minimize. Repeated names stay
// repeated; an empty part is one empty item that matches nothing.
std::vector<WindowButtonKind> buttonsOf(std::string_view part) {
  std::vector<WindowButtonKind> kinds;
  while (true) {
    const size_t comma = part.find(',');
    const std::string_view item = trimmedValue(part.substr(0, comma));
    for (WindowButtonKind kind :
         {WindowButtonKind::minimize, WindowButtonKind::maximize, WindowButtonKind::close}) {
      if (item == windowButtonKindName(kind)) kinds.push_back(kind);
    }
    if (comma == std::string_view::npos) break;
    part.remove_prefix(comma + 1);
  }
  return kinds;
}

// The view points into the process environment, so it holds only until that variable changes; an
// unset one reads as empty.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The GNOME button layout, when the desktop's schema is installed; none otherwise.
std::optional<std::string> desktopButtonLayout() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  // GSettings aborts the process on a missing schema or key, so both are looked up before the
  // value is read.
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.wm.preferences", TRUE);
  if (!schema) return std::nullopt;
  std::optional<std::string> layout;
  if (g_settings_schema_has_key(schema, "button-layout")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, "button-layout");
    // Copied into the string before g_free releases the buffer.
    if (value) layout = value;
    g_free(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return layout;
}

}  // namespace

std::string_view windowButtonKindName(WindowButtonKind kind) {
  switch (kind) {
    case WindowButtonKind::minimize:
      return "minimize";
    case WindowButtonKind::maximize:
      return "maximize";
    case WindowButtonKind::close:
      break;
  }
  return "close";
}

bool linuxSessionUsesHeaderBar(std::string_view currentDesktop, std::string_view sessionType) {
  return lowerCase(currentDesktop).find("gnome") != std::string::npos ||
         lowerCase(sessionType) == "wayland";
}

WindowButtonLayout parseGnomeButtonLayout(std::optional<std::string_view> text) {
  // An own copy, which must last through both `buttonsOf` calls because they read views into it.
  // Quotes are dropped wherever they stand.
  std::string cleaned(trimmedValue(text.value_or("")));
  std::erase_if(cleaned, [](char c) { return c == '\'' || c == '"'; });
  const size_t colon = cleaned.find(':');
  // Without a colon the ends cannot be told apart, so even "minimize,close" gives just the close
  // button at the trailing end.
  if (colon == std::string::npos) return {{}, {WindowButtonKind::close}};
  WindowButtonLayout layout{buttonsOf(std::string_view(cleaned).substr(0, colon)),
                            buttonsOf(std::string_view(cleaned).substr(colon + 1))};
  if (layout.leading.empty() && layout.trailing.empty())
    layout.trailing = {WindowButtonKind::close};
  return layout;
}

WindowChrome& WindowChrome::shared() {
  // Made once and never deleted, so its destructor does not touch GTK while the process exits.
  static WindowChrome* chrome = [] {
    const bool headerBar = linuxSessionUsesHeaderBar(environment("XDG_CURRENT_DESKTOP"),
                                                     environment("XDG_SESSION_TYPE"));
    WindowButtonLayout layout;
    if (headerBar) layout = parseGnomeButtonLayout(desktopButtonLayout());
    return new WindowChrome(headerBar, std::move(layout));
  }();
  return *chrome;
}

WindowChrome::WindowChrome(bool usesHeaderBar, WindowButtonLayout layout)
    : usesHeaderBar_(usesHeaderBar), layout_(std::move(layout)) {}

WindowChrome::~WindowChrome() { giveBack(); }

std::vector<WindowButtonKind> WindowChrome::leadingButtons() const {
  return usesHeaderBar_ ? layout_.leading : std::vector<WindowButtonKind>{};
}

std::vector<WindowButtonKind> WindowChrome::trailingButtons() const {
  if (!usesHeaderBar_) return {};
  // Only a layout empty at both ends gets the extra button; with close in the leading part and
  // nothing trailing, this end stays empty.
  if (layout_.leading.empty() && layout_.trailing.empty()) return {WindowButtonKind::close};
  return layout_.trailing;
}

void WindowChrome::setButtonLayout(WindowButtonLayout layout) {
  if (layout == layout_) return;
  layout_ = std::move(layout);
  changed_.emit();
}

void WindowChrome::takeOver(Gtk::Window& window) {
  // The same window again changes nothing; for a different one the old window is handed back
  // first.
  if (!usesHeaderBar_ || window_ == window.gobj()) return;
  giveBack();
  window_ = window.gobj();
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  if (GtkWidget* titlebar = gtk_window_get_titlebar(window_)) {
    // A title bar that was already hidden is not recorded, so `giveBack` will not show it.
    if (gtk_widget_get_visible(titlebar)) {
      hiddenTitlebar_ = titlebar;
      g_object_add_weak_pointer(G_OBJECT(titlebar), reinterpret_cast<gpointer*>(&hiddenTitlebar_));
      gtk_widget_hide(titlebar);
    }
  } else if (gtk_window_get_decorated(window_)) {
    // The desktop's frame goes; the shell's own bar takes its place.
    undecorated_ = true;
    gtk_window_set_decorated(window_, FALSE);
  }
  stateHandler_ =
      g_signal_connect(window_, "window-state-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) {
                         static_cast<WindowChrome*>(self)->followState(event->new_window_state);
                         return FALSE;
                       }),
                       this);
  // A window not yet realized has no GdkWindow and counts as having no state; later events bring
  // the flags up to date.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  followState(gdk ? gdk_window_get_state(gdk) : GdkWindowState{});
}

// Works for a living window, one already destroyed, or none. The weak pointers of living objects
// must be removed here, or GLib would later write null into these fields, even after this object
// is gone.
void WindowChrome::giveBack() {
  if (hiddenTitlebar_) {
    gtk_widget_show(hiddenTitlebar_);
    g_object_remove_weak_pointer(G_OBJECT(hiddenTitlebar_),
                                 reinterpret_cast<gpointer*>(&hiddenTitlebar_));
    hiddenTitlebar_ = nullptr;
  }
  if (window_) {
    if (undecorated_) gtk_window_set_decorated(window_, TRUE);
    g_signal_handler_disconnect(window_, stateHandler_);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  forgetWindow();
}

// Also clears the flag and handler id a destroyed window left behind, so that they are not applied
// to the next one.
void WindowChrome::forgetWindow() {
  window_ = nullptr;
  undecorated_ = false;
  stateHandler_ = 0;
}

void WindowChrome::followState(GdkWindowState state) {
  const bool maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const bool fullScreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // State events also come for focus and other flags; only a change in these two is passed on.
  if (maximized == maximized_ && fullScreen == fullScreen_) return;
  maximized_ = maximized;
  fullScreen_ = fullScreen;
  changed_.emit();
}

void WindowChrome::minimize() {
  if (usesHeaderBar_ && window_) gtk_window_iconify(window_);
}

void WindowChrome::toggleMaximize() {
  if (!usesHeaderBar_ || !window_) return;
  // Asks GTK rather than `maximized_`, which follows only when the state event arrives.
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void WindowChrome::close() {
  if (usesHeaderBar_ && window_) gtk_window_close(window_);
}

void WindowChrome::beginMove(int button, int rootX, int rootY, guint32 time) {
  if (usesHeaderBar_ && window_) gtk_window_begin_move_drag(window_, button, rootX, rootY, time);
}

}  // namespace quorvel::ui
