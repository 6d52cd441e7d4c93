/*
 * Stores the main window's bounds and maximized flag as a short text preference and puts the
 * window back from it. The keeper restores on construction; after that, move, resize and maximize
 * events note the bounds and start a quiet timer, whose end calls `save`. Hiding the window stores
 * a pending change at once and asks for the same placement again. `lastNormal_` holds the bounds
 * from before maximizing, `seen_` the latest ones, and `placement_` what was last restored or
 * saved.
 */
#include "app/ui/shell/window_placement.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "app/common/debug_log.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel::ui {

namespace {

std::string_view trimmedSetting(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be one int: "-5" passes, while "12px", an empty text or a number too
// large for int gives none.
std::optional<int> integerOf(std::string_view text) {
  text = trimmedSetting(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Rectangles that do not overlap give a negative width or height: spans 0 to 100 and 200 to 300
// meet as left 200, right 100, width -100. Callers must test the sides.
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

// Writes sizes, not the right and bottom edges: a maximized window with edges 100, 50, 900, 650
// becomes "100,50,800,600,1".
std::string WindowPlacement::encode() const {
  return std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
         std::to_string(bounds.width()) + "," + std::to_string(bounds.height()) + "," +
         (maximized ? "1" : "0");
}

std::optional<WindowPlacement> WindowPlacement::decode(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::vector<int> values;
  std::string_view rest = *text;
  while (true) {
    const size_t comma = rest.find(',');
    const auto value = integerOf(rest.substr(0, comma));
    // One bad item rejects the whole text, and so does a trailing comma, which leaves an empty
    // last item.
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (values.size() != 5) return std::nullopt;
  const int width = values[2];
  const int height = values[3];
  // With both sides positive from here on, the right and bottom edges can only overflow upwards.
  if (width < kMinimumSide || height < kMinimumSide) return std::nullopt;
  // Far-off corners must not overflow the right and bottom edges.
  const long right = static_cast<long>(values[0]) + width;
  const long bottom = static_cast<long>(values[1]) + height;
  if (right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max())
    return std::nullopt;
  return WindowPlacement{{values[0], values[1], static_cast<int>(right), static_cast<int>(bottom)},
                         values[4] == 1};
}

// A window of 800 × 600 at 1850,100 shows only 70 px of its width on a single 1920 × 1080 display,
// so it is centred there at 560,240 with its size kept.
ScreenRect windowBoundsToRestore(const ScreenRect& saved, const std::vector<ScreenRect>& displays) {
  if (displays.empty()) return saved;
  for (const ScreenRect& display : displays) {
    const ScreenRect shown = intersection(saved, display);
    // Each display is tested alone; parts shown on two displays are not added up.
    if (shown.width() >= 120 && shown.height() >= 60) return saved;
  }
  const ScreenRect& first = displays.front();
  // The inner max keeps the upper limit from falling below 0, where std::clamp would be undefined.
  const int width = std::clamp(saved.width(), 0, std::max(0, first.width()));
  const int height = std::clamp(saved.height(), 0, std::max(0, first.height()));
  const int left = first.left + (first.width() - width) / 2;
  const int top = first.top + (first.height() - height) / 2;
  return {left, top, left + width, top + height};
}

WindowPlacementKeeper::WindowPlacementKeeper(GtkWindow* window, PreferenceStore& store)
    : window_(window), store_(store) {
  // GLib sets `window_` to null when the window goes, which the destructor, `hidden` and `save`
  // check for.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  // Listening before the restore: its own moves are remembered like any others.
  handlers_.push_back(g_signal_connect(window_, "configure-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                                         static_cast<WindowPlacementKeeper*>(self)->windowChanged();
                                         return FALSE;
                                       }),
                                       this));
  handlers_.push_back(
      g_signal_connect(window_, "window-state-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) {
                         auto* keeper = static_cast<WindowPlacementKeeper*>(self);
                         // The state is recorded on each event, since `save` reads it later, but
                         // only a change of the maximized flag counts as a change to store.
                         keeper->state_ = event->new_window_state;
                         constexpr auto kMaximized = GDK_WINDOW_STATE_MAXIMIZED;
                         if ((event->changed_mask & kMaximized) != 0) keeper->windowChanged();
                         return FALSE;
                       }),
                       this));
  handlers_.push_back(g_signal_connect(window_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                         static_cast<WindowPlacementKeeper*>(self)->hidden();
                                       }),
                                       this));
  restore();
}

// A window that went first took its handlers along. Otherwise they must be disconnected, as they
// hold a raw pointer to this keeper.
WindowPlacementKeeper::~WindowPlacementKeeper() {
  if (!window_) return;
  for (gulong handler : handlers_) g_signal_handler_disconnect(window_, handler);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

std::vector<ScreenRect> WindowPlacementKeeper::displayAreas(GtkWindow* window) {
  std::vector<ScreenRect> areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    areas.push_back({area.x, area.y, area.x + area.width, area.y + area.height});
  }
  return areas;
}

void WindowPlacementKeeper::restore() {
  const auto placement = WindowPlacement::decode(store_.getString(WindowPlacement::kPreferenceKey));
  if (!placement || !window_) return;
  // Kept as the normal bounds, so that a window starting maximized is saved with these and not
  // with its maximized size.
  lastNormal_ = placement->bounds;
  placement_ = placement;
  place({windowBoundsToRestore(placement->bounds, displayAreas(window_)), placement->maximized});
}

void WindowPlacementKeeper::place(const WindowPlacement& placement) {
  const ScreenRect& bounds = placement.bounds;
  // Where the platform places windows itself the move is a no-op; the size still applies.
  gtk_window_move(window_, bounds.left, bounds.top);
  // GTK accepts only sizes above zero here.
  gtk_window_resize(window_, std::max(1, bounds.width()), std::max(1, bounds.height()));
  // Asked for after the bounds, so that unmaximizing has them to return to.
  if (placement.maximized) gtk_window_maximize(window_);
}

void WindowPlacementKeeper::windowChanged() {
  // What the window manager does with a hidden window (it forgets its state) is not the user's.
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  seen_ = currentBounds();
  // Moving or resizing sends many events in a row; waiting for quiet avoids a write for each of
  // them.
  quiet_ = startTimer(kQuiet, [this] { save(); });
}

void WindowPlacementKeeper::hidden() {
  // Unmap also comes while a window is being destroyed, when there is no next showing to prepare.
  if (!window_ || gtk_widget_in_destruction(GTK_WIDGET(window_))) return;
  // A change not yet stored is stored now, from what was seen while the window showed.
  if (quiet_.isActive()) {
    quiet_.cancel();
    save();
  }
  // GTK lets the window manager place a window shown again as a new one; it comes back where it
  // was instead (the bounds before it was maximized, so that unmaximizing returns to them).
  if (placement_) place(*placement_);
}

// Uses the position and size that gtk_window_move and gtk_window_resize take, so a saved placement
// can be handed back to them unchanged.
ScreenRect WindowPlacementKeeper::currentBounds() const {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window_, &left, &top);
  gtk_window_get_size(window_, &width, &height);
  return {left, top, left + width, top + height};
}

void WindowPlacementKeeper::save() {
  if (!window_) return;
  constexpr auto kNotStored = GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED;
  if ((state_ & kNotStored) != 0) return;
  // When called from `hidden` the window is already unmapped, and the bounds noted by
  // `windowChanged` are used instead.
  if (gtk_widget_get_mapped(GTK_WIDGET(window_))) seen_ = currentBounds();
  if (!seen_) return;
  const bool maximized = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  // While maximized the normal bounds stay untouched: a window at 100,50 of 800 × 600 that is then
  // maximized is stored as "100,50,800,600,1".
  if (!maximized) lastNormal_ = seen_;
  // Falls back to the seen bounds when the window has been maximized since the start and nothing
  // was stored.
  const WindowPlacement placement{lastNormal_.value_or(*seen_), maximized};
  // Set before the write, so that `hidden` can use it even if storing fails.
  placement_ = placement;
  // Caught here because the callers are a timer and GTK signal handlers, and an exception must not
  // pass through C code; the window works on without the stored value.
  try {
    store_.setString(WindowPlacement::kPreferenceKey, placement.encode());
  } catch (const std::exception& error) {
    debugLog(std::string("could not remember the window: ") + error.what());
  }
}

void keepWindowPlacement(GtkWidget* widget, PreferenceStore& store) {
  // Set only on success, so a call made too early can be repeated; once set, further calls do
  // nothing, even for another window. The keeper is never deleted, so the store must last as long
  // as the process.
  static WindowPlacementKeeper* keeper = nullptr;
  if (keeper || !widget) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(toplevel)) return;
  keeper = new WindowPlacementKeeper(GTK_WINDOW(toplevel), store);
}

}  // namespace quorvel::ui
