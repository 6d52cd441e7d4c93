#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/timer_service.h"

namespace quorvel {
class PreferenceStore;
}

namespace quorvel::ui {

// A rectangle on the screen in logical pixels, edges included on the left and top.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

// Where the main window was and whether it was maximized; a maximized window keeps the bounds it
// had before, so that restoring it and unmaximizing brings those back.
struct WindowPlacement {
  static constexpr std::string_view kPreferenceKey = "desktop_window_placement";
  static constexpr int kMinimumSide = 300;

  ScreenRect bounds;
  bool maximized = false;

  bool operator==(const WindowPlacement&) const = default;

  // "left,top,width,height,maximized" with maximized as 1 or 0.
  std::string encode() const;
  // None for anything but five integers, or a side below 300; only a fifth value of 1 is
  // maximized.
  static std::optional<WindowPlacement> decode(std::optional<std::string_view> text);
};

// The saved bounds when some display still shows at least 120 × 60 of them; else the saved size,
// cut to the first display, centred on it. No displays known: the saved bounds.
ScreenRect windowBoundsToRestore(const ScreenRect& saved, const std::vector<ScreenRect>& displays);

// Puts the window back where the stored placement says (on a display that still shows it), then
// remembers every move, resize and maximize, 400 ms after the last one. A full-screen or
// minimized window stores nothing; a maximized one stores its last normal bounds with the flag.
// A window hidden (to the tray) comes back where it was, as large and as maximized as it was,
// rather than where the window manager would place a new one.
// Where the platform does not tell or set window positions, only size and maximized apply.
class WindowPlacementKeeper {
 public:
  static constexpr std::chrono::milliseconds kQuiet{400};

  // Plain GTK: the application's entry makes it before the C++ wrappers are set up.
  WindowPlacementKeeper(GtkWindow* window, PreferenceStore& store);
  ~WindowPlacementKeeper();
  WindowPlacementKeeper(const WindowPlacementKeeper&) = delete;
  WindowPlacementKeeper& operator=(const WindowPlacementKeeper&) = delete;

  // The visible areas of the window's displays (work areas, panels left out).
  static std::vector<ScreenRect> displayAreas(GtkWindow* window);

 private:
  void restore();
  void windowChanged();
  void save();
  void hidden();
  // Asks for the placement at the window's next showing.
  void place(const WindowPlacement& placement);
  ScreenRect currentBounds() const;

  GtkWindow* window_ = nullptr;  // weak: the window may go first
  PreferenceStore& store_;
  std::optional<ScreenRect> lastNormal_;
  // The bounds at the last move or resize: once hidden the window can no longer be asked.
  std::optional<ScreenRect> seen_;
  std::optional<WindowPlacement> placement_;
  GdkWindowState state_{};
  Timer quiet_;
  std::vector<gulong> handlers_;
};

// Keeps the placement of the window holding `widget` for the rest of the process; a widget not
// (yet) in a window is ignored. Called once, by the application's entry.
void keepWindowPlacement(GtkWidget* widget, PreferenceStore& store);

}  // namespace quorvel::ui
