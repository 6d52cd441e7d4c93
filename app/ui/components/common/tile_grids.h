#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/layout/tile_layout.h"

namespace quorvel::ui {

// A scrolling grid of item widgets that lays out every item (as numbers) but builds widgets only
// for the items in view plus a margin. Widgets are kept by item key and, when an item leaves the
// view, handed over to one that enters (`update` refills it), so 10,000 items cost about what a
// screenful costs.
class VirtualTileGrid : public Gtk::ScrolledWindow {
 public:
  using Create = std::function<Gtk::Widget*(std::size_t index)>;
  using Update = std::function<void(Gtk::Widget& widget, std::size_t index)>;

  VirtualTileGrid(Create create, Update update);

  // New items (keys in order). Widgets of keys that stay keep their state.
  void setKeys(std::vector<std::string> keys);
  // Places the same keys again, for items whose size changed.
  void relayout();
  void setPadding(layout::Insets padding);
  std::size_t itemCount() const { return keys_.size(); }
  // Widgets that exist now (tests and benchmarks).
  std::size_t builtCount() const { return byKey_.size() + spare_.size(); }
  Gtk::Widget* widgetFor(const std::string& key) const;
  double contentHeight() const { return contentHeight_; }
  // Lays out for `width` now (the allocation does it otherwise).
  void layoutFor(int width);

 protected:
  // The placements for a content width (padding already taken off).
  virtual void place(double width) = 0;
  // The items meeting [top, bottom) of the content.
  virtual std::vector<std::size_t> visible(double top, double bottom) const;
  virtual layout::Box boxOf(std::size_t index) const { return placements_[index].box; }

  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  std::vector<layout::TilePlacement> placements_;
  double contentHeight_ = 0;

 private:
  void refresh();

  Create create_;
  Update update_;
  std::vector<std::string> keys_;
  layout::Insets padding_;
  Gtk::Layout canvas_;
  std::unordered_map<std::string, Gtk::Widget*> byKey_;
  std::vector<Gtk::Widget*> spare_;
  int laidOutWidth_ = -1;
  // The margin beyond the view is built once the grid has been painted.
  bool painted_ = false;
};

// Equal tiles in reading order: as many columns of at most `maxTileWidth` as fit.
class UniformTileGrid : public VirtualTileGrid {
 public:
  UniformTileGrid(double tileHeight, Create create, Update update, double maxTileWidth = 260,
                  double gap = 8);

 protected:
  void place(double width) override;
  std::vector<std::size_t> visible(double top, double bottom) const override;
  layout::Box boxOf(std::size_t index) const override { return grid_.tile(index); }

 private:
  double tileHeight_, maxTileWidth_, gap_;
  layout::UniformGrid grid_;
};

// Cards of sizes chosen by weight, packed on a grid; recomputed when the width changes.
class MosaicGrid : public VirtualTileGrid {
 public:
  MosaicGrid(std::function<double(std::size_t)> weight, layout::MosaicSettings settings,
             Create create, Update update);

 protected:
  void place(double width) override;

 private:
  std::function<double(std::size_t)> weight_;
  layout::MosaicSettings settings_;
};

// Cards dealt into equal columns; `height(index, columnWidth)` gives each card's height.
class ColumnMasonry : public VirtualTileGrid {
 public:
  ColumnMasonry(std::function<double(std::size_t, double)> height, Create create, Update update,
                double gap = 8, double minColumnWidth = 260);

 protected:
  void place(double width) override;

 private:
  std::function<double(std::size_t, double)> height_;
  double gap_, minColumnWidth_;
};

// The centred hint of an empty list: an add icon over the message.
class ListEmptyHint : public Gtk::Box {
 public:
  explicit ListEmptyHint(const std::string& message);
  void setMessage(const std::string& message) { message_.set_text(message); }

 private:
  Gtk::Label message_;
};

}  // namespace quorvel::ui
