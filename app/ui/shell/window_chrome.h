#pragma once

#include <gtkmm.h>

#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::ui {

enum class WindowButtonKind { minimize, maximize, close };

std::string_view windowButtonKindName(WindowButtonKind kind);

// The caption buttons at each end of the title bar, in the desktop's order.
struct WindowButtonLayout {
  std::vector<WindowButtonKind> leading;
  std::vector<WindowButtonKind> trailing;

  bool operator==(const WindowButtonLayout&) const = default;
};

// Whether this desktop session wants applications to draw their own header bar: a GNOME desktop
// (the desktop list names it, in any case) or any Wayland session. Missing values count as empty.
bool linuxSessionUsesHeaderBar(std::string_view currentDesktop, std::string_view sessionType);

// The desktop's button-layout text ("appmenu:minimize,maximize,close", quoted or not): leading
// part before the colon, trailing part after it. Unknown items (menus, icons, spacers) are
// skipped; nothing usable leaves a lone close button at the end.
WindowButtonLayout parseGnomeButtonLayout(std::optional<std::string_view> text);

// How the main window is framed: either the desktop draws the title bar, or the application draws
// its own header bar with caption buttons and a drag area. The shell takes the window over while
// it is shown (`takeOver`) and hands it back when it goes, so other screens keep the window's own
// title bar. Without a header bar every action here does nothing.
class WindowChrome {
 public:
  // The process's chrome: header bar from the session, button order from the desktop setting
  // (read once). Made on first use.
  static WindowChrome& shared();

  explicit WindowChrome(bool usesHeaderBar, WindowButtonLayout layout = {});
  virtual ~WindowChrome();
  WindowChrome(const WindowChrome&) = delete;
  WindowChrome& operator=(const WindowChrome&) = delete;

  bool usesHeaderBar() const { return usesHeaderBar_; }
  bool maximized() const { return maximized_; }
  bool fullScreen() const { return fullScreen_; }
  std::vector<WindowButtonKind> leadingButtons() const;
  // A lone close button when the desktop gave no button at all.
  std::vector<WindowButtonKind> trailingButtons() const;
  void setButtonLayout(WindowButtonLayout layout);

  // Hides the window's own title bar (a header bar of the host, or the desktop's frame) and
  // follows the window's maximized and full-screen state, until `giveBack`.
  void takeOver(Gtk::Window& window);
  void giveBack();
  // The window taken over; none before `takeOver`, after `giveBack` or once the window went.
  GtkWindow* window() const { return window_; }

  virtual void minimize();
  virtual void toggleMaximize();
  // As the window's own close button: the window may keep itself open (tray).
  virtual void close();
  // Hands the window to the window manager to move, from a press at these screen coordinates.
  virtual void beginMove(int button, int rootX, int rootY, guint32 time);

  // The layout, the maximized or the full-screen state changed.
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  void followState(GdkWindowState state);
  void forgetWindow();

  bool usesHeaderBar_;
  WindowButtonLayout layout_;
  bool maximized_ = false;
  bool fullScreen_ = false;
  // Weak pointers: the window (and its title bar) may go before the shell does.
  GtkWindow* window_ = nullptr;
  GtkWidget* hiddenTitlebar_ = nullptr;
  bool undecorated_ = false;
  gulong stateHandler_ = 0;
  sigc::signal<void()> changed_;
};

}  // namespace quorvel::ui
