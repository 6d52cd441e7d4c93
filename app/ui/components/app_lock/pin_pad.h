#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::ui {

// The keypad every app-lock PIN is typed on: a row of dots (read as "3 / 6"), an error band and
// round keys 1 to 9, 0 and backspace. Digits and Backspace typed on the keyboard count too, while
// the focus is inside the pad. The pad never shows a complete entry: the last digit clears it and
// hands the whole PIN over.
class PinPad : public Gtk::Box {
 public:
  PinPad(std::function<void(std::string)> onCompleted, int length, std::string backspaceTooltip);
  ~PinPad() override;

  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  void setErrorText(std::optional<std::string> text);
  std::optional<std::string> errorText() const { return errorText_; }
  // A control for the cell left of 0 (a biometric button), or nullptr.
  void setLeading(Gtk::Widget* leading);
  int enteredCount() const { return static_cast<int>(entered_.size()); }
  void setBackspaceTooltip(const std::string& tooltip);

  // Key taps and the keyboard share these.
  void typeDigit(char digit);
  void backspace();
  // Puts the keyboard focus on the pad.
  void takeFocus();

  Gtk::Widget& dots() { return dots_; }
  Gtk::Button& key(char digit);
  Gtk::Button& backspaceKey() { return backspaceKey_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  void on_map() override;

 private:
  class Dots;
  void refresh();

  std::function<void(std::string)> onCompleted_;
  int length_;
  bool enabled_ = true;
  std::string entered_;
  std::optional<std::string> errorText_;
  Gtk::DrawingArea dots_;
  Gtk::Label error_;
  Gtk::Grid keys_;
  std::array<Gtk::Button, 10> digitKeys_;
  Gtk::Button backspaceKey_;
  Gtk::Box leadingCell_;
};

}  // namespace quorvel::ui
