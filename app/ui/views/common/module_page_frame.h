#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/layout/tile_layout.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/animation.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/common/tile_grids.h"

namespace quorvel {
class SyncProvider;
struct TabTheme;
}  // namespace quorvel

namespace quorvel::ui {

// Draws its child scaled about its middle (the add button growing in and shrinking away).
class ScaleBin : public ChildSizedBin {
 public:
  void setScale(double scale);
  double scale() const { return scale_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double scale_ = 1;
};

// Rows in one column, each as tall as `height(index, width)` says (a row with more to show is
// taller), `gap` apart.
class RowColumnGrid : public VirtualTileGrid {
 public:
  using Height = std::function<double(std::size_t index, double width)>;
  RowColumnGrid(Height height, Create create, Update update, double gap = 0)
      : VirtualTileGrid(std::move(create), std::move(update)),
        height_(std::move(height)),
        gap_(gap) {}

 protected:
  void place(double width) override;
  std::vector<std::size_t> visible(double top, double bottom) const override;
  layout::Box boxOf(std::size_t index) const override;

 private:
  Height height_;
  double gap_;
  double width_ = 0;
  // The top of every row, then the end of the last (its gap included): a list of thousands keeps
  // one number a row, and the rows in view are found by a binary search.
  std::vector<double> edges_;
};

// How a module lays its cards out: the tiles by weight (how much a card has to show, 0..1), the
// cards by their natural height at a column's width, the grid in tiles of one height.
struct ModuleCardLayouts {
  std::function<double(std::size_t index)> weight;
  layout::MosaicSettings mosaic;
  std::function<double(std::size_t index, double width)> height;
  double gridTileHeight = 0;
};

// The card grid of a layout ("tiles", "cards", else the grid); it scrolls down only.
std::unique_ptr<VirtualTileGrid> makeCardGrid(const std::string& layout,
                                              const ModuleCardLayouts& layouts,
                                              VirtualTileGrid::Create create,
                                              VirtualTileGrid::Update update);

// Binds the widgets of a grid (of type `Widget`) to the items they stand for.
template <typename Widget, typename Item>
VirtualTileGrid::Update bindItems(const std::vector<Item>& items) {
  return [&items](Gtk::Widget& widget, std::size_t index) {
    if (index < items.size()) static_cast<Widget&>(widget).bind(items[index]);
  };
}

// An item's id (the keys of the grids, the reorders' ids).
inline constexpr auto itemIdOf = [](const auto& item) -> const std::string& { return item->id; };

// The keys of a grid: the items' ids.
template <typename Item>
std::vector<std::string> itemKeys(const std::vector<Item>& items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const auto& item : items) keys.push_back(item->id);
  return keys;
}

// The id `delta` places from `id` in `order`; none for no move, an unknown id or past either end.
template <typename Item>
std::optional<std::string> neighbourId(const std::vector<Item>& order, const std::string& id,
                                       int delta) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i]->id != id) continue;
    const auto next = static_cast<std::ptrdiff_t>(i) + delta;
    if (delta == 0 || next < 0 || next >= static_cast<std::ptrdiff_t>(order.size()))
      return std::nullopt;
    return order[static_cast<std::size_t>(next)]->id;
  }
  return std::nullopt;
}

// Scrolls the grid just enough to show the widget of `key`; that widget, none when not built.
Gtk::Widget* scrollToItem(VirtualTileGrid& grid, const std::string& key);

// A drag that ends on another item: the dragged item's id and the target's.
using ItemDrop = std::function<void(const std::string& draggedId, const std::string& targetId)>;
// Runs `drop` once the drag's own handlers are done (the drop rebuilds the rows), while `owner`
// lives.
ItemDrop afterDrag(Gtk::Widget& owner, ItemDrop drop);

// The pull of a module page: a long pull opens `search` (none: the search set over the page); a
// short one starts a pass of `sync` (none: no sync), `what` naming the pass in the log.
PullToSearchParams modulePull(SyncProvider* sync, std::function<void()> search, const char* what);

// The frame the tasks, notes and documents pages fill: a body that holds the content of the page's
// layout or empty state in the pull wrapper, the add button at the bottom end, and the module's
// name in place of everything when there is nothing to show. A page builds its content for a key
// (buildContent) and swaps it in with setContent; the empty states follow setEmptyText.
class ModulePageFrame : public Gtk::Overlay {
 public:
  ~ModulePageFrame() override;

  // What the page shows now: the layout, an empty state, or the module's name.
  const std::string& contentKey() const { return contentKey_; }
  Gtk::Widget* content() const { return content_.get(); }
  VirtualTileGrid* grid() const { return dynamic_cast<VirtualTileGrid*>(content_.get()); }
  // The widget of the item with this key, if it is built and a `Widget`.
  template <typename Widget>
  Widget* itemWidget(const std::string& key) const {
    auto* shown = grid();
    return shown ? dynamic_cast<Widget*>(shown->widgetFor(key)) : nullptr;
  }
  PullToSearchWrapper* pullWrapper() { return pull_.get(); }
  AddButton& addButton() { return addButton_; }
  // Whether the add button is there to take input (a scaling one scales in and out over 280 ms).
  bool addButtonShown() const { return addShown_; }
  double addButtonScale() const { return addHolder_.scale(); }

 protected:
  struct AddButtonLook {
    const TabTheme* theme = nullptr;
    // Its tooltip and accessible name.
    CatalogText name = nullptr;
    // Whether it grows in and shrinks away (else it is there or not at once).
    bool scales = true;
  };

  ModulePageFrame(const CatalogHolder& catalog, AddButtonLook add, PullToSearchParams pull);

  // The add button's tap, and its capture gesture (none: a tap).
  virtual void addItem() = 0;
  virtual const std::function<void()>& quickCapture() const = 0;
  // The content of a layout or an empty state.
  virtual std::unique_ptr<Gtk::Widget> buildContent(const std::string& key) = 0;

  // Where the content goes; the page places it.
  Gtk::Box& body() { return body_; }
  // Makes `main` the page, under the module's name (`name`, shown as `nameKey`).
  void stackUnderName(Gtk::Widget& main, CatalogText name, const char* nameKey);
  // The module's name alone, without the add button; else `main`.
  void showName();
  void showMain();
  // Builds the content for `key` unless it is shown; `scrolls`: the content scrolls by itself.
  void setContent(const std::string& key, bool scrolls);
  void showAddButton(bool shown);

  // The empty states: the hint of an empty list (an add icon over the text) and a centred text.
  // Unless told otherwise they take the text setEmptyText gives.
  std::unique_ptr<Gtk::Widget> emptyHint(const std::string& text);
  std::unique_ptr<Gtk::Widget> emptyLabel(const std::string& text, bool followsText = true);
  // The hint that says to use the add button, in the current language.
  std::unique_ptr<Gtk::Widget> plusHint();
  void setEmptyText(const std::string& text);
  // The centred text's, empty without one.
  std::string emptyLabelText() const;

  const CatalogHolder& catalog_;

 private:
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Stack pages_;
  Gtk::Label name_;
  std::string nameKey_;
  PullToSearchParams pullParams_;
  std::unique_ptr<PullToSearchWrapper> pull_;
  std::unique_ptr<Gtk::Widget> content_;
  std::string contentKey_;
  Gtk::Label* emptyLabel_ = nullptr;
  ListEmptyHint* emptyHint_ = nullptr;
  AddButton addButton_;
  ScaleBin addHolder_;
  Animation addScale_{280, curves::easeOutBack};
  bool scales_ = true;
  bool addShown_ = false;
};

}  // namespace quorvel::ui
