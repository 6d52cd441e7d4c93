#include "app/ui/shell/page_backdrop.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "app/common/async/async.h"
#include "app/common/debug_log.h"
#include "app/defines/task_colors.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

struct BackgroundPicture {
  Cairo::RefPtr<Cairo::ImageSurface> surface;
};

namespace {

std::string& picturesFolder() {
  static std::string folder;
  return folder;
}

// A stored name is a bare file name of the bundled folder; anything that could reach elsewhere
// (the name arrives with synced lists) shows no picture.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// Decodes on a worker: a premultiplied ARGB surface, or none when the file cannot be read.
std::shared_ptr<const BackgroundPicture> decode(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* raw = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!raw) {
    if (error) g_error_free(error);
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_apply_embedded_orientation(raw);
  g_object_unref(raw);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  surface->flush();
  unsigned char* out = surface->get_data();
  const int stride = surface->get_stride();
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + static_cast<ptrdiff_t>(y) * rowstride;
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x, in += channels) {
      const uint32_t a = channels == 4 ? in[3] : 255;
      const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  surface->mark_dirty();
  g_object_unref(pixbuf);
  auto picture = std::make_shared<BackgroundPicture>();
  picture->surface = surface;
  return picture;
}

// One decode per file: pictures in use, and the last few used, stay decoded.
class PictureCache {
 public:
  using Ready = std::function<void(std::shared_ptr<const BackgroundPicture>)>;

  static PictureCache& instance() {
    static PictureCache* cache = new PictureCache();
    return *cache;
  }

  // Answers at once when the picture is decoded (or known unreadable), else once it is.
  void get(const std::string& path, Ready ready) {
    Entry& entry = entries_[path];
    if (auto picture = entry.picture.lock()) {
      keep(picture);
      ready(std::move(picture));
      return;
    }
    if (entry.failed) {
      ready(nullptr);
      return;
    }
    entry.waiting.push_back(std::move(ready));
    if (entry.waiting.size() == 1) spawn(load(path), "Reading a page background");
  }

 private:
  struct Entry {
    std::weak_ptr<const BackgroundPicture> picture;
    bool failed = false;
    std::vector<Ready> waiting;
  };

  Task<void> load(std::string path) {
    auto work = [path] { return decode(path); };
    std::shared_ptr<const BackgroundPicture> picture = co_await runOnWorker(std::move(work));
    Entry& entry = entries_[path];
    if (picture) {
      entry.picture = picture;
      keep(picture);
    } else {
      entry.failed = true;
      debugLog("could not read the background picture " + path);
    }
    std::vector<Ready> waiting;
    waiting.swap(entry.waiting);
    for (Ready& ready : waiting) ready(picture);
  }

  void keep(const std::shared_ptr<const BackgroundPicture>& picture) {
    std::erase(recent_, picture);
    recent_.push_front(picture);
    if (recent_.size() > kRecent) recent_.pop_back();
  }

  static constexpr size_t kRecent = 3;
  std::map<std::string, Entry> entries_;
  std::deque<std::shared_ptr<const BackgroundPicture>> recent_;
};

}  // namespace

void setBackgroundPicturesFolder(std::string folder) { picturesFolder() = std::move(folder); }

const std::string& backgroundPicturesFolder() { return picturesFolder(); }

PageBackdrop::PageBackdrop() {
  set_has_window(false);
  set_redraw_on_allocate(true);
  get_style_context()->add_class("page-backdrop");
  themeChanged_ = UiTheme::instance().signalChanged().connect([this] {
    if (paintedColor()) queue_draw();
  });
}

PageBackdrop::~PageBackdrop() {
  alive_.invalidate();
  themeChanged_.disconnect();
}

void PageBackdrop::setBackground(std::optional<PageBackground> background) {
  if (background == background_) return;
  background_ = std::move(background);
  picture_.reset();
  scaled_.clear();
  // A newer choice makes an answer for an older one stale.
  alive_.invalidate();
  if (background_ && !background_->imageAsset.empty() && !picturesFolder().empty() &&
      isPlainFileName(background_->imageAsset)) {
    load(picturesFolder() + "/" + background_->imageAsset);
  }
  queue_draw();
}

void PageBackdrop::load(const std::string& path) {
  PictureCache::instance().get(
      path, [watch = alive_.watch(), this](std::shared_ptr<const BackgroundPicture> picture) {
        if (!watch.alive() || !picture) return;
        picture_ = std::move(picture);
        scaled_.clear();
        queue_draw();
      });
}

std::optional<color::Argb> PageBackdrop::paintedColor() const {
  // A picture, once chosen, wins over the colour even while it is read.
  if (!background_ || !background_->imageAsset.empty() || !background_->colorKey) return {};
  const int64_t key = *background_->colorKey;
  if (key < INT32_MIN || key > INT32_MAX) return {};
  const TaskColorScheme* scheme = taskColorForKey(static_cast<int>(key));
  if (!scheme) return {};
  return scheme->forBrightness(UiTheme::instance().brightness());
}

bool PageBackdrop::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (picture_) {
    paintPicture(cr, width, height);
  } else if (auto color = paintedColor()) {
    setSourceArgb(cr, *color);
    cr->paint();
  }
  return Gtk::Bin::on_draw(cr);
}

void PageBackdrop::paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (!scaled_ || scaled_->get_width() != width || scaled_->get_height() != height) {
    const auto& source = picture_->surface;
    const double scale = std::max(static_cast<double>(width) / source->get_width(),
                                  static_cast<double>(height) / source->get_height());
    scaled_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    auto scaling = Cairo::Context::create(scaled_);
    // Covers the area, centred; the overflow is cut.
    scaling->translate((width - source->get_width() * scale) / 2,
                       (height - source->get_height() * scale) / 2);
    scaling->scale(scale, scale);
    auto pattern = Cairo::SurfacePattern::create(source);
    pattern->set_filter(Cairo::FILTER_GOOD);
    // Edge pixels stay opaque instead of fading into nothing.
    pattern->set_extend(Cairo::EXTEND_PAD);
    scaling->set_source(pattern);
    scaling->paint();
  }
  cr->set_source(scaled_, 0, 0);
  cr->paint();
}

}  // namespace quorvel::ui
