#include "app/ui/components/common/avatar_widget.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/ui/components/common/avatar_picture.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

AvatarWidget::AvatarWidget(double radius) : radius_(radius), person_("person", radius * 1.1) {
  const int size = static_cast<int>(std::lround(radius * 2));
  circle_.set_size_request(size, size);
  circle_.signal_draw().connect(sigc::mem_fun(*this, &AvatarWidget::draw), false);
  add(circle_);
  person_.set_halign(Gtk::ALIGN_CENTER);
  person_.set_valign(Gtk::ALIGN_CENTER);
  person_.set_no_show_all(true);
  add_overlay(person_);
  // The overlay gives the icon its own input window: without this, a press on the middle of an
  // avatar inside a button lands on the icon and the button sees no click.
  set_overlay_pass_through(person_, true);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  themeChanged_ = UiTheme::instance().signalChanged().connect([this] {
    person_.setIconColor(UiTheme::instance().theme().colorScheme.onPrimaryContainer);
    circle_.queue_draw();
  });
  person_.setIconColor(UiTheme::instance().theme().colorScheme.onPrimaryContainer);
  circle_.show();
  set(std::nullopt, 0);
}

AvatarWidget::~AvatarWidget() {
  loading_.invalidate();
  themeChanged_.disconnect();
}

void AvatarWidget::set(std::optional<std::string> image, int64_t revision) {
  if (image == image_ && revision_ == revision) return;
  image_ = std::move(image);
  revision_ = revision;
  // A load still running is for the old picture: its answer is dropped.
  loading_.invalidate();
  picture_.reset();
  person_.set_visible(true);
  circle_.queue_draw();
  if (!image_) return;
  const int size = static_cast<int>(std::lround(radius_ * 2 * get_scale_factor()));
  auto load = [](AvatarWidget* self, AliveToken::Watch watch, std::string path,
                 int size) -> Task<void> {
    // Cropped to a square when drawn; scaled while decoding so a large photo is never held in
    // full, and decoded off the UI thread. An unreadable picture keeps the placeholder.
    auto decode = [path, size] { return loadAvatarPicture(path, size); };
    OwnedPixbuf pixbuf = co_await runOnWorker(std::move(decode));
    if (!watch || !pixbuf) co_return;
    self->picture_ = Glib::wrap(pixbuf.release(), false);
    self->person_.set_visible(false);
    self->circle_.queue_draw();
    self->signalPictureShown_.emit();
  };
  spawn(load(this, loading_.watch(), *image_, size), "account picture");
}

bool AvatarWidget::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = circle_.get_allocated_width();
  const double h = circle_.get_allocated_height();
  const double r = std::min({radius_, w / 2, h / 2});
  cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
  cr->clip();
  if (picture_) {
    // Cover: the shorter side fills the circle.
    const double scale = 2 * r / std::min(picture_->get_width(), picture_->get_height());
    cr->translate(w / 2 - picture_->get_width() * scale / 2,
                  h / 2 - picture_->get_height() * scale / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
    cr->paint();
    return true;
  }
  const color::Argb fill = UiTheme::instance().theme().colorScheme.primaryContainer;
  setSourceArgb(cr, fill);
  cr->paint();
  return true;
}

}  // namespace quorvel::ui
