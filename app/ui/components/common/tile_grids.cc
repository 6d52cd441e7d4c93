#include "app/ui/components/common/tile_grids.h"

#include <algorithm>
#include <unordered_set>

#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {

namespace {
// Realised beyond the view above and below, so that a short scroll shows built widgets; the
// grid's first frame waits for the items in view only.
constexpr double kMargin = 400;
}  // namespace

VirtualTileGrid::VirtualTileGrid(Create create, Update update)
    : create_(std::move(create)), update_(std::move(update)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  add(canvas_);
  canvas_.show();
  get_vadjustment()->signal_value_changed().connect([this] { refresh(); });
}

void VirtualTileGrid::setKeys(std::vector<std::string> keys) {
  keys_ = std::move(keys);
  relayout();
}

void VirtualTileGrid::relayout() {
  laidOutWidth_ = -1;
  if (get_allocated_width() > 1) layoutFor(get_allocated_width());
}

void VirtualTileGrid::setPadding(layout::Insets padding) {
  padding_ = padding;
  laidOutWidth_ = -1;
  queue_resize();
}

Gtk::Widget* VirtualTileGrid::widgetFor(const std::string& key) const {
  auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : found->second;
}

void VirtualTileGrid::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::ScrolledWindow::on_size_allocate(allocation);
  if (allocation.get_width() == laidOutWidth_) return;
  layoutFor(allocation.get_width());
  // Tiles made or placed just now came after the canvas had placed its children, and the resize
  // they ask for from inside an allocation may never come (a grid first shown by a stack, such as
  // a board column that was empty): place them in this pass.
  Gtk::Allocation canvas = canvas_.get_allocation();
  canvas_.size_allocate(canvas);
}

bool VirtualTileGrid::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool drawn = Gtk::ScrolledWindow::on_draw(cr);
  if (!painted_) {
    painted_ = true;
    // A slot of this widget: it goes with the grid.
    Glib::signal_idle().connect(
        sigc::bind_return(sigc::mem_fun(*this, &VirtualTileGrid::refresh), false));
  }
  return drawn;
}

void VirtualTileGrid::layoutFor(int width) {
  laidOutWidth_ = width;
  const double inner = std::max(0.0, width - padding_.left - padding_.right);
  placements_.clear();
  contentHeight_ = 0;
  place(inner);
  canvas_.set_size(static_cast<guint>(std::max(0, width)),
                   static_cast<guint>(contentHeight_ + padding_.top + padding_.bottom));
  refresh();
}

std::vector<std::size_t> VirtualTileGrid::visible(double top, double bottom) const {
  return layout::visibleTiles(placements_, top, bottom);
}

void VirtualTileGrid::refresh() {
  const auto adj = get_vadjustment();
  const double viewTop = adj->get_value() - padding_.top;
  const double viewHeight =
      std::max(adj->get_page_size(), static_cast<double>(get_allocated_height()));
  const double margin = painted_ ? kMargin : 0;
  std::vector<std::size_t> wanted = keys_.empty()
                                        ? std::vector<std::size_t>{}
                                        : visible(viewTop - margin, viewTop + viewHeight + margin);
  std::unordered_set<std::string> wantedKeys;
  for (std::size_t i : wanted) wantedKeys.insert(keys_[i]);
  // Widgets that left the view become spares for the items that enter it.
  for (auto it = byKey_.begin(); it != byKey_.end();) {
    if (wantedKeys.contains(it->first)) {
      ++it;
      continue;
    }
    it->second->hide();
    spare_.push_back(it->second);
    it = byKey_.erase(it);
  }
  for (std::size_t i : wanted) {
    const layout::Box box = boxOf(i);
    Gtk::Widget* widget = widgetFor(keys_[i]);
    if (!widget) {
      if (!spare_.empty()) {
        widget = spare_.back();
        spare_.pop_back();
      } else {
        widget = create_(i);
        canvas_.put(*widget, 0, 0);
      }
      byKey_[keys_[i]] = widget;
    }
    if (update_) update_(*widget, i);
    widget->set_size_request(static_cast<int>(box.width), static_cast<int>(box.height));
    // A move re-measures the widget even to where it is: scrolling leaves most in place.
    const int x = static_cast<int>(box.left + padding_.left);
    const int y = static_cast<int>(box.top + padding_.top);
    if (canvas_.child_property_x(*widget).get_value() != x ||
        canvas_.child_property_y(*widget).get_value() != y)
      canvas_.move(*widget, x, y);
    widget->show();
  }
  // Spares beyond a screenful are released.
  while (spare_.size() > 64) {
    Gtk::Widget* extra = spare_.back();
    spare_.pop_back();
    delete extra;  // leaves the canvas as it goes
  }
}

UniformTileGrid::UniformTileGrid(double tileHeight, Create create, Update update,
                                 double maxTileWidth, double gap)
    : VirtualTileGrid(std::move(create), std::move(update)),
      tileHeight_(tileHeight),
      maxTileWidth_(maxTileWidth),
      gap_(gap) {}

void UniformTileGrid::place(double width) {
  grid_ = layout::uniformGrid(width, itemCount(), tileHeight_, maxTileWidth_, gap_);
  contentHeight_ = grid_.contentHeight();
}

std::vector<std::size_t> UniformTileGrid::visible(double top, double bottom) const {
  const auto [first, last] = grid_.visible(top, bottom);
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < last; ++i) out.push_back(i);
  return out;
}

MosaicGrid::MosaicGrid(std::function<double(std::size_t)> weight, layout::MosaicSettings settings,
                       Create create, Update update)
    : VirtualTileGrid(std::move(create), std::move(update)),
      weight_(std::move(weight)),
      settings_(settings) {}

void MosaicGrid::place(double width) {
  placements_ = layout::mosaicLayout(width, itemCount(), weight_, settings_);
  contentHeight_ = layout::contentHeight(placements_);
}

ColumnMasonry::ColumnMasonry(std::function<double(std::size_t, double)> height, Create create,
                             Update update, double gap, double minColumnWidth)
    : VirtualTileGrid(std::move(create), std::move(update)),
      height_(std::move(height)),
      gap_(gap),
      minColumnWidth_(minColumnWidth) {}

void ColumnMasonry::place(double width) {
  placements_ = layout::masonryLayout(width, itemCount(), height_, gap_, minColumnWidth_);
  contentHeight_ = layout::contentHeight(placements_);
}

ListEmptyHint::ListEmptyHint(const std::string& message)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), message_(message) {
  set_border_width(24);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_opacity(0.62);
  auto* icon = Gtk::manage(new AppIcon("add", 28));
  icon->get_style_context()->add_class("dim-label");
  pack_start(*icon, false, false);
  wrapCentred(message_);
  message_.get_style_context()->add_class("dim-label");
  pack_start(message_, false, false);
  show_all();
}

}  // namespace quorvel::ui
