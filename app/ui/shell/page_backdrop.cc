/*
 * Chooses what to paint under the page's child at each draw: the picture when it is decoded, else
 * the colour, else nothing. Setting a background asks the shared image store for the picture, and
 * the store's loaded signal brings the redraw once it is there. The copy scaled to the widget's
 * size is kept between draws and dropped when the background or its picture changes.
 */
#include "app/ui/shell/page_backdrop.h"

#include <cstdint>

#include "app/defines/task_colors.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/list_background_picker_images.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

PageBackdrop::PageBackdrop() {
  set_has_window(false);
  set_redraw_on_allocate(true);
  get_style_context()->add_class("page-backdrop");
  themeChanged_ = UiTheme::instance().signalChanged().connect([this] {
    // A picture looks the same in both themes, so only a painted colour needs a redraw.
    if (paintedColor()) queue_draw();
  });
  loaded_ =
      ListBackgroundImages::instance().signalLoaded().connect([this](const std::string& name) {
        // The store is shared, so pictures other than this page's are announced here too.
        if (!background_ || background_->imageAsset != name) return;
        scaled_.clear();
        queue_draw();
      });
}

PageBackdrop::~PageBackdrop() {
  // Both signals belong to shared instances and their handlers capture this object, so they are
  // cut before it goes.
  themeChanged_.disconnect();
  loaded_.disconnect();
}

void PageBackdrop::setBackground(std::optional<PageBackground> background) {
  if (background == background_) return;
  background_ = std::move(background);
  scaled_.clear();
  // Starts the decode on a worker; only the shipped pictures' names lead to a file.
  picture();
  queue_draw();
}

Glib::RefPtr<Gdk::Pixbuf> PageBackdrop::picture() const {
  if (!background_ || background_->imageAsset.empty()) return {};
  return ListBackgroundImages::instance().get(background_->imageAsset,
                                              ListBackgroundImages::Size::full);
}

bool PageBackdrop::paintsPicture() const { return static_cast<bool>(picture()); }

std::optional<color::Argb> PageBackdrop::paintedColor() const {
  // A picture, once chosen, wins over the colour even while it is read.
  if (!background_ || !background_->imageAsset.empty() || !background_->colorKey) return {};
  const int64_t key = *background_->colorKey;
  // The palette lookup takes an int. Without this check a key such as 4294967297 would be narrowed
  // to 1 and pick another entry's colour.
  if (key < INT32_MIN || key > INT32_MAX) return {};
  const TaskColorScheme* scheme = taskColorForKey(static_cast<int>(key));
  if (!scheme) return {};
  return scheme->forBrightness(UiTheme::instance().brightness());
}

bool PageBackdrop::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (auto pixbuf = picture()) {
    paintPicture(cr, pixbuf, width, height);
  } else if (auto color = paintedColor()) {
    setSourceArgb(cr, *color);
    cr->paint();
  }
  // The child is drawn last, so it lies over the background.
  return Gtk::Bin::on_draw(cr);
}

void PageBackdrop::paintPicture(const Cairo::RefPtr<Cairo::Context>& cr,
                                const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Scaled once per size: a full-window picture is not scaled again at every frame.
  if (!scaled_ || scaled_->get_width() != width || scaled_->get_height() != height) {
    scaled_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    paintCovering(Cairo::Context::create(scaled_), pixbuf, 0, 0, width, height);
  }
  cr->set_source(scaled_, 0, 0);
  cr->paint();
}

}  // namespace quorvel::ui
