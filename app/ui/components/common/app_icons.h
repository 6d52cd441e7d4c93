#pragma once

#include <gtkmm.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/common/color/color_utils.h"
#include "app/models/app_module.h"

namespace quorvel::ui {

// Icons are glyphs of the Material icon font (fonts-material-design-icons-iconfont), looked up by
// their snake_case name ("add", "close", "palette", ...).
inline constexpr const char* kIconFontFamily = "Material Icons";

// The glyph as UTF-8; empty for an unknown name.
std::string iconGlyph(std::string_view name);
bool hasIcon(std::string_view name);
// Every name that has a glyph, in name order.
std::vector<std::string_view> iconNames();

struct IconShape;

// A label showing the icon at `size` logical pixels; `color` 0 inherits the text colour.
class AppIcon : public Gtk::Label {
 public:
  explicit AppIcon(std::string_view name, double size = 24, color::Argb color = 0);
  void setIcon(std::string_view name);
  void setIconColor(color::Argb color);
  void setIconSize(double size);
  std::string_view iconName() const { return name_; }
  color::Argb iconColor() const { return color_; }
  double iconSize() const { return size_; }

 protected:
  void on_style_updated() override;
  void on_hierarchy_changed(Gtk::Widget* previous) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void refresh();
  void reshape();
  const IconShape* currentShape();
  bool anchored() const;
  void showShape(const IconShape* shape);
  std::string name_;
  double size_;
  color::Argb color_;
  const IconShape* shape_ = nullptr;
  bool styled_ = false;
};

// Loads the spinner's icon (and with it the picture loader) once per process, when the application
// is idle: a spinner's first drawing otherwise takes tens of milliseconds out of the frame that
// shows it. Called by screens that show a spinner for their work.
void warmSpinnerIcon();

// The module's icon in the module bar, the links and the link picker.
const char* moduleIconName(AppModule module);

}  // namespace quorvel::ui
