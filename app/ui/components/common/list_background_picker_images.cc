/*
 * Loads list background pictures from a fixed set of names, caches them by name and size, and
 * paints them behind a list. ListBackdrop asks the cache for its picture when the background is
 * set and again on each draw; a miss starts a decode and returns null, and the loaded signal then
 * queues the redraw that finds the picture. Entries carry a generation, so results from before a
 * clear are dropped, and a use counter, which decides which full pictures go first.
 */
#include "app/ui/components/common/list_background_picker_images.h"

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/common/debug_log.h"
#include "app/defines/task_colors.h"
#include "app/ui/components/common/asset_paths.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/picture_decode.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// Full pictures kept decoded: the one shown and the one before it (switching back and forth).
constexpr std::size_t kFullPicturesKept = 2;

std::string defaultDirectory() { return (assetsDirectory() / "backgrounds").string(); }

// The default is worked out on the first call, whichever function makes it, and the string lives
// until the process exits.
std::string& directoryStore() {
  static std::string directory = defaultDirectory();
  return directory;
}

}  // namespace

void setListBackgroundsDirectory(std::string directory) {
  directoryStore() = std::move(directory);
  // Cached pictures and failures belong to the old folder. Clearing after the new path is stored
  // makes later requests read from the new one.
  ListBackgroundImages::instance().clear();
}

const std::string& listBackgroundsDirectory() { return directoryStore(); }

std::optional<std::string> listBackgroundPath(std::string_view name) {
  // Only an exact match passes: "3.jpg" gives the directory plus "/3.jpg", while "../3.jpg" or
  // "3.JPG" gives nothing.
  if (std::find(kListBackgroundImages.begin(), kListBackgroundImages.end(), name) ==
      kListBackgroundImages.end()) {
    return std::nullopt;
  }
  return directoryStore() + "/" + std::string(name);
}

ListBackgroundImages& ListBackgroundImages::instance() {
  // Lives for the process: decodes that finish late still find it.
  static auto* images = new ListBackgroundImages();
  return *images;
}

Glib::RefPtr<Gdk::Pixbuf> ListBackgroundImages::get(const std::string& name, Size size) {
  const Key key{name, size};
  // An entry is found in any state. Repeated calls while a decode runs get null without starting
  // another, and a failed picture is not tried again until clear().
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUse = ++useCounter_;
    return it->second.pixbuf;
  }
  auto path = listBackgroundPath(name);
  // The entry has to exist before decode() is called, since the completion callback looks it up
  // and drops its result when it finds none.
  Entry& entry = entries_[key];
  entry.generation = generation_;
  entry.lastUse = ++useCounter_;
  if (!path) {
    entry.state = State::failed;
    return {};
  }
  decode(key, std::move(*path));
  return {};
}

bool ListBackgroundImages::failed(const std::string& name, Size size) const {
  auto it = entries_.find(Key{name, size});
  return it != entries_.end() && it->second.state == State::failed;
}

void ListBackgroundImages::clear() {
  entries_.clear();
  // Separates old decodes from new requests for the same key: one started at generation 0 finishes
  // after a clear, finds the new entry at generation 1 and leaves it alone.
  ++generation_;
}

void ListBackgroundImages::decode(const Key& key, std::string path) {
  ++decodesStarted_;
  const unsigned long generation = generation_;
  auto done = [this, key, generation](Glib::RefPtr<Gdk::Pixbuf> pixbuf, std::string error) {
    auto it = entries_.find(key);
    // Cleared meanwhile: a later request decodes again.
    if (it == entries_.end() || it->second.generation != generation) return;
    if (!pixbuf) {
      debugLog("list background " + key.first + " not decoded: " + error);
      it->second.state = State::failed;
      return;
    }
    it->second.state = State::ready;
    it->second.pixbuf = std::move(pixbuf);
    // Full pictures are counted only as they become ready, so this is the one place where the
    // limit can be passed.
    if (key.second == Size::full) trimFull();
    loaded_.emit(key.first);
  };
  const std::optional<int> width =
      key.second == Size::thumbnail ? std::optional<int>(kThumbnailWidth) : std::nullopt;
  decodePicture(std::move(path), width, std::move(done),
                "while decoding a list background picture");
}

void ListBackgroundImages::trimFull() {
  std::vector<std::map<Key, Entry>::iterator> full;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Entries still loading or failed hold no pixels and are neither counted nor removed.
    if (it->first.second == Size::full && it->second.state == State::ready) full.push_back(it);
  }
  if (full.size() <= kFullPicturesKept) return;
  std::sort(full.begin(), full.end(),
            [](const auto& a, const auto& b) { return a->second.lastUse < b->second.lastUse; });
  // Removes the least recently used first: with lastUse 5, 9 and 12 and two kept, only 5 goes.
  // Erasing one map entry leaves the other stored iterators valid.
  for (std::size_t i = 0; i + kFullPicturesKept < full.size(); ++i) entries_.erase(full[i]);
}

void paintCovering(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf,
                   double x, double y, double w, double h) {
  if (!pixbuf || w <= 0 || h <= 0) return;
  const double pw = pixbuf->get_width(), ph = pixbuf->get_height();
  // The larger ratio covers both sides: a 400x200 picture in a 300x300 area scales by 1.5 to
  // 600x300 and, centred, loses 150 at the left and right.
  const double scale = std::max(w / pw, h / ph);
  cr->save();
  cr->rectangle(x, y, w, h);
  // paint() fills the whole clip, so without this the picture and its padded edges would spread
  // beyond the rectangle.
  cr->clip();
  cr->translate(x + (w - pw * scale) / 2, y + (h - ph * scale) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
  // Edge pixels stay opaque when a small picture is scaled up, instead of fading out.
  cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  cr->restore();
}

ListBackdrop::ListBackdrop() {
  get_style_context()->add_class("list-backdrop");
  loaded_ =
      ListBackgroundImages::instance().signalLoaded().connect([this](const std::string& name) {
        // The signal carries no size, so a finished thumbnail of the same picture also causes a
        // redraw.
        if (image_ == name) queue_draw();
      });
  themeChanged_ = UiTheme::instance().signalChanged().connect([this] { queue_draw(); });
}

// Both slots capture this, and the cache they connect to outlives the widget.
ListBackdrop::~ListBackdrop() {
  loaded_.disconnect();
  themeChanged_.disconnect();
}

void ListBackdrop::showList(const TaskList* list) {
  if (!list) {
    setBackground(std::nullopt, std::nullopt);
    return;
  }
  setBackground(list->backgroundColorKey, list->backgroundImageAsset);
}

void ListBackdrop::setBackground(std::optional<int64_t> colorKey,
                                 std::optional<std::string> imageAsset) {
  // An unknown name shows like no picture: the colour, if any.
  if (imageAsset && !listBackgroundPath(*imageAsset)) imageAsset.reset();
  // Setting the same background again neither redraws nor touches the cache.
  if (colorKey_ == colorKey && image_ == imageAsset) return;
  colorKey_ = colorKey;
  image_ = std::move(imageAsset);
  // The result is ignored: the call starts the decode now instead of at the first draw.
  if (image_) ListBackgroundImages::instance().get(*image_, ListBackgroundImages::Size::full);
  queue_draw();
}

std::optional<color::Argb> ListBackdrop::paintedColor() const {
  // A set picture suppresses the colour even while it is loading or after it failed.
  if (image_ || !colorKey_) return std::nullopt;
  const TaskColorScheme* scheme = taskColorForKey(static_cast<int>(*colorKey_));
  if (!scheme) return std::nullopt;
  return scheme->forBrightness(UiTheme::instance().brightness());
}

bool ListBackdrop::pictureReady() const {
  // This is a real request: it counts as a use and starts a decode if the picture was trimmed or
  // cleared.
  return image_ && ListBackgroundImages::instance().get(*image_, ListBackgroundImages::Size::full);
}

bool ListBackdrop::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  if (image_) {
    // Asking on each draw also renews lastUse, which keeps a picture that is being drawn from
    // being trimmed before older ones. Until it is ready, nothing is painted.
    auto pixbuf = ListBackgroundImages::instance().get(*image_, ListBackgroundImages::Size::full);
    if (pixbuf) paintCovering(cr, pixbuf, 0, 0, w, h);
    return true;
  }
  if (auto fill = paintedColor()) {
    setSourceArgb(cr, *fill);
    cr->paint();
  }
  return true;
}

}  // namespace quorvel::ui
