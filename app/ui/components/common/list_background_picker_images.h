#pragma once

#include <gtkmm.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/common/color/color_utils.h"
#include "app/models/task_list.h"
#include "app/ui/components/common/list_background_picker_assets.h"

namespace quorvel::ui {

// Decoded list background pictures. A picture not decoded yet is decoded on a worker while the
// caller paints a placeholder; `signalLoaded` tells when it is there. Thumbnails (for picker
// tiles) stay cached; of the full pictures (behind a page) only the last few are kept.
class ListBackgroundImages {
 public:
  enum class Size { thumbnail, full };
  static constexpr int kThumbnailWidth = 192;
  static constexpr int kThumbnailHeight = 120;

  static ListBackgroundImages& instance();

  // The picture, or null while it is being decoded (or when it cannot be).
  Glib::RefPtr<Gdk::Pixbuf> get(const std::string& name, Size size);
  bool failed(const std::string& name, Size size) const;
  // Emitted on the UI thread with the name once a picture has been decoded.
  sigc::signal<void(const std::string&)>& signalLoaded() { return loaded_; }
  // Drops every cached picture (tests, and a change of the assets folder).
  void clear();
  std::size_t decodesStarted() const { return decodesStarted_; }

 private:
  enum class State { loading, ready, failed };
  struct Entry {
    State state = State::loading;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    unsigned long generation = 0;
    unsigned long lastUse = 0;
  };
  using Key = std::pair<std::string, Size>;
  void decode(const Key& key, std::string path);
  void trimFull();

  std::map<Key, Entry> entries_;
  sigc::signal<void(const std::string&)> loaded_;
  unsigned long generation_ = 0;
  unsigned long useCounter_ = 0;
  std::size_t decodesStarted_ = 0;
};

// Paints `pixbuf` so that it covers the rectangle (x, y, w, h), centred and cut at the edges.
void paintCovering(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf,
                   double x, double y, double w, double h);

// What a list shows behind its page: its picture covering the area when it has one, else the
// colour of its scheme (the dark colour in a dark theme), else nothing.
class ListBackdrop : public Gtk::DrawingArea {
 public:
  ListBackdrop();
  ~ListBackdrop() override;

  void showList(const TaskList* list);
  void setBackground(std::optional<int64_t> colorKey, std::optional<std::string> imageAsset);

  // The picture shown, when one is set and known (tests).
  const std::optional<std::string>& imageAsset() const { return image_; }
  // The colour painted when no picture is shown; none for a transparent backdrop.
  std::optional<color::Argb> paintedColor() const;
  bool pictureReady() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::optional<int64_t> colorKey_;
  std::optional<std::string> image_;
  sigc::connection loaded_;
  sigc::connection themeChanged_;
};

}  // namespace quorvel::ui
