#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/defines/tab_themes.h"
#include "app/ui/components/common/animation.h"

namespace quorvel::ui {

enum class AppButtonVariant { filled, text, outlined };

// The application's standard button, radius 4. A null `onPressed` disables it. Its accessible
// name is its text; a button around an icon takes its tooltip.
class AppButton : public Gtk::Button {
 public:
  AppButton(const std::string& label, std::function<void()> onPressed,
            AppButtonVariant variant = AppButtonVariant::filled);
  AppButton(Gtk::Widget& child, std::function<void()> onPressed,
            AppButtonVariant variant = AppButtonVariant::filled);

  void setOnPressed(std::function<void()> onPressed);
  // New text (a change of language); the accessible name follows.
  void setText(const std::string& label);
  AppButtonVariant variant() const { return variant_; }

  // A button that runs the command `detailedAction` ("prefix.name", see AppActions) and is
  // sensitive while the command is enabled: how top bars share commands with menus and shortcuts.
  static AppButton* forAction(const std::string& label, const std::string& detailedAction,
                              AppButtonVariant variant = AppButtonVariant::text);
  static AppButton* forAction(Gtk::Widget& icon, const std::string& tooltip,
                              const std::string& detailedAction,
                              AppButtonVariant variant = AppButtonVariant::text);

  // A text button whose text takes the accent of the module's set (or the colour style's set).
  static void moduleTextStyle(Gtk::Button& button, const TabTheme* set);
  // A text button with red text, for destructive actions.
  static void redTextStyle(Gtk::Button& button);
  // A managed text button in the module's accent (`moduleTextStyle`): a dialog's or panel's action.
  static AppButton* moduleText(const std::string& label, std::function<void()> onPressed,
                               const TabTheme* set);
  static AppButton* moduleText(Gtk::Widget& child, std::function<void()> onPressed,
                               const TabTheme* set);
  // A managed text button in red (`redTextStyle`): a destructive action.
  static AppButton* redText(const std::string& label, std::function<void()> onPressed);

 private:
  void init();
  AppButtonVariant variant_;
  std::function<void()> onPressed_;
};

// The round add button of a module page: 56 across, the set's diagonal gradient, a white plus.
// Which of tap and long press (or secondary click) adds and which captures follows the
// `addButtonGesture` setting at the moment of the gesture.
class AddButton : public Gtk::Button {
 public:
  AddButton(std::function<void()> onAdd, std::function<void()> onCapture, const TabTheme* tabTheme);

  void setTabTheme(const TabTheme* tabTheme);
  const TabTheme& shownTheme() const;

  // What the gestures run (public so that keyboard and tests share the path).
  void tap();
  void longPress();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  Animation ink_{200, curves::easeOut};
  std::function<void()> onAdd_;
  std::function<void()> onCapture_;
  const TabTheme* tabTheme_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  bool longPressed_ = false;
};

}  // namespace quorvel::ui
