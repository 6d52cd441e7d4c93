#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

struct TrayMenuItem {
  std::string key;
  std::string label;
  bool separator = false;
  bool enabled = true;
};

enum class TrayEvent {
  kIconLeftPressed,
  kIconRightPressed,
  kIconReleased,
  // A tray host (the panel that shows icons) took the icon, or the last one went away.
  kHostAppeared,
  kHostLost,
};

// The icon in the desktop's tray and its menu. Failures throw std::exception with the reason.
class TrayFacade {
 public:
  static constexpr const char* kName = "tray";
  virtual ~TrayFacade() = default;

  // Shows the icon from an image file; answers whether a tray icon now exists.
  virtual bool setIcon(const std::string& path) = 0;
  virtual void setToolTip(const std::string& text) = 0;
  // The first item that is not a separator is also what a middle click on the icon chooses.
  virtual void setContextMenu(const std::vector<TrayMenuItem>& items) = 0;
  virtual void popUpContextMenu() = 0;
  virtual void destroy() = 0;
  // Whether a tray host shows the icon now; without one nobody can see or click it.
  virtual bool hostConnected() const = 0;
  virtual void setEventListener(std::function<void(TrayEvent event)> listener) = 0;
  // Called with the key of the chosen menu item.
  virtual void setMenuListener(std::function<void(const std::string& key)> listener) = 0;
};

}  // namespace quorvel
