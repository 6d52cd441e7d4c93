#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/facades/tray_facade.h"
#include "toolkit/facades/window_manager_facade.h"

namespace quorvel::testing {

// The main window as far as close to tray uses it: a close request obeys the prevent-close flag
// as the window manager plugin does.
class FakeWindow final : public WindowManagerFacade {
 public:
  bool visible = true;
  bool destroyed = false;
  bool preventClose = false;
  int presents = 0;
  std::string lastToken;

  // The user's close button.
  void requestClose() { close(); }

  void show() override { visible = true; }
  void hide() override { visible = false; }
  void focus() override {}
  void present(const std::string& activationToken) override {
    visible = true;
    ++presents;
    lastToken = activationToken;
  }
  // Showing a destroyed window sets `visible` again, but it still does not count as visible.
  bool isVisible() const override { return visible && !destroyed; }
  bool isFocused() const override { return false; }
  void minimize() override {}
  void maximize() override {}
  void unmaximize() override {}
  void restore() override {}
  bool isMaximized() const override { return false; }
  bool isMinimized() const override { return false; }
  bool isFullScreen() const override { return false; }
  WindowBounds bounds() const override { return {}; }
  void setBounds(const WindowBounds&) override {}
  void setMinimumSize(int, int) override {}
  void setPreventClose(bool prevent) override { preventClose = prevent; }
  bool isPreventClose() const override { return preventClose; }
  // With the flag set, the listener is told and the window stays as it was; what happens next is
  // up to the listener. Without it, the window is destroyed and no event is sent. Closing again
  // after that does nothing.
  void close() override {
    if (destroyed) return;
    if (preventClose) {
      if (listener_) listener_(WindowEvent::kClose);
    } else {
      destroy();
    }
  }
  // Ignores the prevent-close flag and sends no event, so a listener that has been told of a close
  // can use it to really end the window.
  void destroy() override {
    destroyed = true;
    visible = false;
  }
  void setTitleBarStyle(TitleBarStyle) override {}
  void startDragging() override {}
  void setTitle(const std::string&) override {}
  std::string title() const override { return {}; }
  void setEventListener(std::function<void(WindowEvent)> listener) override {
    listener_ = std::move(listener);
  }
  // Turns false again once an empty function is set as the listener.
  bool hasListener() const { return static_cast<bool>(listener_); }

 private:
  std::function<void(WindowEvent)> listener_;
};

// A tray whose host comes and goes on the test's word; it records the icon and menu it was given.
class FakeTray final : public TrayFacade {
 public:
  bool host = true;
  bool failIcon = false;
  bool failToolTip = false;
  bool destroyed = false;
  int iconsSet = 0;
  std::string iconPath;
  std::string toolTip;
  std::vector<TrayMenuItem> menu;

  bool setIcon(const std::string& path) override {
    // Throws before anything is recorded, so a failed call leaves the count and the last path
    // unchanged.
    if (failIcon) throw std::runtime_error("no watcher");
    ++iconsSet;
    iconPath = path;
    return true;
  }
  void setToolTip(const std::string& text) override {
    if (failToolTip) throw std::runtime_error("no titles here");
    toolTip = text;
  }
  void setContextMenu(const std::vector<TrayMenuItem>& items) override { menu = items; }
  void popUpContextMenu() override {}
  void destroy() override { destroyed = true; }
  // A destroyed tray reports no host, even if the test brings the host back.
  bool hostConnected() const override { return host && !destroyed; }
  void setEventListener(std::function<void(TrayEvent)> listener) override {
    events_ = std::move(listener);
  }
  void setMenuListener(std::function<void(const std::string&)> listener) override {
    menuListener_ = std::move(listener);
  }

  // The field changes before the event goes out, so a listener that asks `hostConnected()` already
  // gets the new answer. The event is sent even when the value did not change.
  void setHost(bool present) {
    host = present;
    if (events_) events_(present ? TrayEvent::kHostAppeared : TrayEvent::kHostLost);
  }
  // The key is not checked against the menu, so a test can also send one that no item has.
  void choose(const std::string& key) {
    if (menuListener_) menuListener_(key);
  }
  bool listening() const { return events_ || menuListener_; }

  // The labels of the menu in order, "-" for a separator.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    // An item with key "quit" and label "Quit" comes out as "quit:Quit".
    for (const auto& item : menu) out.push_back(item.separator ? "-" : item.key + ":" + item.label);
    return out;
  }

 private:
  std::function<void(TrayEvent)> events_;
  std::function<void(const std::string&)> menuListener_;
};

}  // namespace quorvel::testing
