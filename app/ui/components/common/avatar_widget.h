#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

// The circular account picture: the image filling a circle of `radius`, or a person icon on the
// primary container colour without one (and while the picture is decoded, on a worker). The file
// is read again when the revision changes, even under the same path (a new picture may replace
// the old file).
class AvatarWidget : public Gtk::Overlay {
 public:
  explicit AvatarWidget(double radius);
  ~AvatarWidget() override;

  void set(std::optional<std::string> image, int64_t revision);
  bool showsImage() const { return static_cast<bool>(picture_); }
  // A decoded picture has just replaced the placeholder.
  sigc::signal<void()>& signalPictureShown() { return signalPictureShown_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);

  double radius_;
  std::optional<std::string> image_;
  std::optional<int64_t> revision_;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  Gtk::DrawingArea circle_;
  AppIcon person_;
  sigc::connection themeChanged_;
  AliveToken loading_;
  sigc::signal<void()> signalPictureShown_;
};

}  // namespace quorvel::ui
