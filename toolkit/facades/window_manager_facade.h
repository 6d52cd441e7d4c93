#pragma once

#include <functional>
#include <string>

namespace quorvel {

// Position and size of the main window in logical pixels (frame excluded).
struct WindowBounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const WindowBounds&) const = default;
};

enum class TitleBarStyle { kNormal, kHidden };

enum class WindowEvent {
  kMove,
  kResize,
  kMaximize,
  kUnmaximize,
  kMinimize,
  kRestore,
  kEnterFullScreen,
  kLeaveFullScreen,
  kFocus,
  kBlur,
  // The window was asked to close while closing is prevented.
  kClose,
};

// The main window that holds the application's view.
class WindowManagerFacade {
 public:
  static constexpr const char* kName = "window_manager";
  virtual ~WindowManagerFacade() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  // Brings the window back from hidden or minimized, in front and focused. The desktop's
  // activation token (of a notification's click) lets it come forward; empty when none.
  virtual void present(const std::string& activationToken) = 0;
  virtual bool isVisible() const = 0;
  virtual bool isFocused() const = 0;

  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  // Brings a minimized window back.
  virtual void restore() = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isFullScreen() const = 0;

  virtual WindowBounds bounds() const = 0;
  virtual void setBounds(const WindowBounds& bounds) = 0;
  virtual void setMinimumSize(int width, int height) = 0;

  // While prevented, a close request (close button, close()) only sends WindowEvent::kClose.
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() const = 0;
  // Asks the window to close, as its close button does.
  virtual void close() = 0;
  // Closes the window whatever the prevent-close flag says.
  virtual void destroy() = 0;

  virtual void setTitleBarStyle(TitleBarStyle style) = 0;
  // Starts moving the window with the pointer (from a drag area's button press).
  virtual void startDragging() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual std::string title() const = 0;

  // One listener; an empty function removes it.
  virtual void setEventListener(std::function<void(WindowEvent)> listener) = 0;
};

}  // namespace quorvel
