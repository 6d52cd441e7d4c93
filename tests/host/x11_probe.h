#pragma once

#include <optional>
#include <string>
#include <vector>

// Reads what the X server knows about windows, as a window manager would see them. Kept apart
// from test files: Xlib's macros clash with gtest.
namespace quorvel::testing {

struct XWindowFacts {
  bool mapped = false;
  int width = 0;
  int height = 0;
  // From WM_NORMAL_HINTS; 0 when no minimum is set.
  int minWidth = 0;
  int minHeight = 0;
  std::string title;
};

// An X server (Xvfb) of the test's own: tests run in parallel, and what one test publishes on the
// root window or captures from the screen must not meet another test's windows.
class PrivateXServer {
 public:
  PrivateXServer();  // display() is empty when the server could not start
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  int pid_ = 0;
  std::string display_;
};

// Saves the top-left `width` by `height` pixels of the screen of `display` as a PNG file.
bool saveScreenshot(const std::string& display, int width, int height, const std::string& path);

// Every function takes the X display's name (":5").

bool canConnect(const std::string& display);

// Top-level windows whose _NET_WM_PID is `pid`.
std::vector<unsigned long> windowsOfProcess(const std::string& display, int pid);
std::optional<XWindowFacts> readWindow(const std::string& display, unsigned long window);

// Publishes a window manager's name on the root window the way a running window manager does
// (_NET_SUPPORTING_WM_CHECK and _NET_WM_NAME), until destroyed.
class FakeWindowManagerName {
 public:
  FakeWindowManagerName(const std::string& display, const std::string& name);
  ~FakeWindowManagerName();
  FakeWindowManagerName(const FakeWindowManagerName&) = delete;
  FakeWindowManagerName& operator=(const FakeWindowManagerName&) = delete;

 private:
  void* display_;
  unsigned long window_;
};

}  // namespace quorvel::testing
