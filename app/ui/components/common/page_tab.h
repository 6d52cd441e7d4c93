#pragma once

#include <gtkmm.h>

#include <string>

namespace quorvel::ui {

// One tab of a tab bar: a flat button whose look (the "selected" style class) and accessible
// state (SELECTED, as a notebook's tabs report it) say whether its page is the one shown.
class PageTab : public Gtk::Button {
 public:
  PageTab();

  void setName(const std::string& name);
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 private:
  bool selected_ = false;
};

}  // namespace quorvel::ui
