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

// Top-level windows whose _NET_WM_PID is `pid`.
std::vector<unsigned long> windowsOfProcess(int pid);
std::optional<XWindowFacts> readWindow(unsigned long window);

// Publishes a window manager's name on the root window the way a running window manager does
// (_NET_SUPPORTING_WM_CHECK and _NET_WM_NAME), until destroyed.
class FakeWindowManagerName {
 public:
  explicit FakeWindowManagerName(const std::string& name);
  ~FakeWindowManagerName();
  FakeWindowManagerName(const FakeWindowManagerName&) = delete;
  FakeWindowManagerName& operator=(const FakeWindowManagerName&) = delete;

 private:
  void* display_;
  unsigned long window_;
};

// Removes any window manager name left on the root window.
void clearWindowManagerName();

}  // namespace quorvel::testing
