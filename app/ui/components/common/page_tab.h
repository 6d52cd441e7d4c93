#pragma once

#include <gtkmm.h>

#include <string>

namespace quorvel::ui {

// A flat button that is one of a few, of which one is shown: its look (the "selected" style
// class) and its accessible state (SELECTED, as a notebook's tabs report it) say whether it is
// that one.
class SelectableButton : public Gtk::Button {
 public:
  SelectableButton();

  void setSelected(bool selected);
  bool selected() const { return selected_; }

 private:
  bool selected_ = false;
};

// One tab of a tab bar, whose page is shown while it is selected.
class PageTab : public SelectableButton {
 public:
  PageTab();

  void setName(const std::string& name);
};

}  // namespace quorvel::ui
