/*
 * Builds the common frame of a module page and the grid helpers its content relies on. A page
 * calls setContent with a key; the frame asks the page's buildContent for the widget, wraps it for
 * pulling and puts it in the body. Empty-state widgets made during that build register themselves,
 * so setEmptyText can reach them later. `contentKey_` is shared by setContent and showName and
 * decides whether a rebuild is needed. The helpers choose a grid by layout name, place rows in one
 * column, scroll to an item and delay a drop until the main loop is idle.
 */
#include "app/ui/views/common/module_page_frame.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/providers/sync_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/layout_helpers.h"

namespace quorvel::ui {

void ScaleBin::setScale(double scale) {
  scale_ = scale;
  // A redraw is enough because the scale changes the drawing, not the allocation. Input is not
  // scaled either, so the frame switches it off separately.
  queue_draw();
}

bool ScaleBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Widget* child = get_child();
  // Cairo cannot use a scale of 0: the matrix has no inverse and the context goes into an error
  // state. Such a child is simply not drawn.
  if (!child || scale_ <= 0) return false;
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  cr->save();
  // Moving the middle to the origin and back keeps it fixed. At width 56 and scale 0.5, the edges
  // 0 and 56 land on 14 and 42.
  cr->translate(cx, cy);
  cr->scale(scale_, scale_);
  cr->translate(-cx, -cy);
  propagate_draw(*child, cr);
  cr->restore();
  return false;
}

void RowColumnGrid::place(double width) {
  width_ = width;
  edges_.clear();
  edges_.reserve(itemCount() + 1);
  double y = 0;
  edges_.push_back(y);
  for (std::size_t i = 0; i < itemCount(); ++i) {
    // Negative heights count as 0 so that they cannot make the edges fall, which would break the
    // binary searches in visible(). Heights 40 and 60 with a gap of 8 give the edges 0, 48 and
    // 116.
    y += std::max(0.0, height_(i, width)) + gap_;
    edges_.push_back(y);
  }
  contentHeight_ = y;
}

std::vector<std::size_t> RowColumnGrid::visible(double top, double bottom) const {
  // Fewer than two edges means no rows, or that place() has not run; the iterator arithmetic below
  // needs at least one edge.
  if (edges_.size() < 2) return {};
  // Row i spans edges_[i] to edges_[i + 1] less the gap; both lists of ends rise.
  const auto ends = edges_.begin() + 1;
  // A row is in view if its end less the gap lies below `top`, and its start above `bottom`. With
  // edges 0, 48, 116 and gap 8, a view from 45 to 50 skips row 0, which ends at 40, and returns
  // row 1.
  const auto first =
      static_cast<std::size_t>(std::upper_bound(ends, edges_.end(), top + gap_) - ends);
  const auto last = static_cast<std::size_t>(
      std::lower_bound(edges_.begin(), edges_.end() - 1, bottom) - edges_.begin());
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < last; ++i) out.push_back(i);
  return out;
}

layout::Box RowColumnGrid::boxOf(std::size_t index) const {
  // place() must have run and `index` must be a valid row, since the next edge is read too.
  return {0, edges_[index], width_, edges_[index + 1] - edges_[index] - gap_};
}

std::unique_ptr<VirtualTileGrid> makeCardGrid(const std::string& layout,
                                              const ModuleCardLayouts& layouts,
                                              VirtualTileGrid::Create create,
                                              VirtualTileGrid::Update update) {
  std::unique_ptr<VirtualTileGrid> grid;
  if (layout == "tiles") {
    grid = std::make_unique<MosaicGrid>(layouts.weight, layouts.mosaic, std::move(create),
                                        std::move(update));
  } else if (layout == "cards") {
    grid = std::make_unique<ColumnMasonry>(layouts.height, std::move(create), std::move(update), 8,
                                           260);
  } else {
    grid = std::make_unique<UniformTileGrid>(layouts.gridTileHeight, std::move(create),
                                             std::move(update), 260, 8);
  }
  // A permanent vertical policy keeps the bar from coming and going with the content's height.
  grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  return grid;
}

Gtk::Widget* scrollToItem(VirtualTileGrid& grid, const std::string& key) {
  Gtk::Widget* widget = grid.widgetFor(key);
  auto* canvas = widget ? dynamic_cast<Gtk::Layout*>(widget->get_parent()) : nullptr;
  if (!canvas) return nullptr;
  int width = 0, height = 0;
  // This reads the size requested for the widget, not its allocation, which may lag behind for one
  // just placed.
  widget->get_size_request(width, height);
  const double top = canvas->child_property_y(*widget);
  auto adjustment = grid.get_vadjustment();
  // With a page of 400 scrolled to 100, an item at 480 that is 60 high ends at 540, past 500, so
  // the view moves to 140. A page size of 0, as before the first allocation, allows no move down.
  const double page = adjustment->get_page_size();
  if (top < adjustment->get_value())
    adjustment->set_value(top);
  else if (page > 0 && top + height > adjustment->get_value() + page)
    adjustment->set_value(top + height - page);
  return widget;
}

ItemDrop afterDrag(Gtk::Widget& owner, ItemDrop drop) {
  return [&owner, drop = std::move(drop)](const std::string& dragged, const std::string& target) {
    // The ids are copied because the references end with the drag handler. track_obj drops the
    // pending call if `owner` is destroyed first.
    Glib::signal_idle().connect_once(
        sigc::track_obj([drop, dragged, target] { drop(dragged, target); }, owner));
  };
}

PullToSearchParams modulePull(SyncProvider* sync, std::function<void()> search, const char* what) {
  PullToSearchParams params;
  params.primaryIcon = "search";
  params.allowSync = true;
  params.onPrimary = std::move(search);
  // Without a provider the three sync callbacks stay unset. With one, they keep the plain pointers
  // `sync` and `what`, which must both outlive them.
  if (sync != nullptr) {
    params.syncStep = [sync] {
      if (!sync->canSyncByHand()) return layout::PullSyncStep::unavailable;
      return sync->isSyncing() || sync->isManualSyncCoolingDown() ? layout::PullSyncStep::busy
                                                                  : layout::PullSyncStep::ready;
    };
    params.syncRunning = [sync] { return sync->isSyncing(); };
    params.onSync = [sync, what] { spawn(sync->requestManualSync(), what); };
  }
  return params;
}

ModulePageFrame::ModulePageFrame(const CatalogHolder& catalog, AddButtonLook add,
                                 PullToSearchParams pull)
    : catalog_(catalog),
      pullParams_(std::move(pull)),
      addButton_([this] { addItem(); },
                 [this] {
                   // The capture is looked up at the gesture, not here: quickCapture() is pure
                   // virtual and the page is not yet constructed.
                   if (const auto& capture = quickCapture())
                     capture();
                   else
                     addItem();
                 },
                 add.theme),
      scales_(add.scales) {
  addHolder_.set_halign(Gtk::ALIGN_END);
  addHolder_.set_valign(Gtk::ALIGN_END);
  addHolder_.set_margin_end(16);
  addHolder_.set_margin_bottom(static_cast<int>(moduleAddButtonBottom(*this)));
  addHolder_.add(addButton_);
  // A show_all() on the page must not reveal a button that showAddButton has not shown.
  addHolder_.set_no_show_all(true);
  add_overlay(addHolder_);
  if (scales_) {
    // Scaled away it takes no input.
    addHolder_.setScale(0);
    set_overlay_pass_through(addHolder_, true);
    addButton_.set_can_focus(false);
  }
  relabel(addButton_, catalog_, [this, name = add.name](const AppLocalizations& l10n) {
    addButton_.set_tooltip_text((l10n.*name)());
    setAccessible(addButton_, ATK_ROLE_PUSH_BUTTON, (l10n.*name)());
  });
}

ModulePageFrame::~ModulePageFrame() = default;

void ModulePageFrame::stackUnderName(Gtk::Widget& main, CatalogText name, const char* nameKey) {
  // showName() needs this key later. It must differ from "main", the other child's fixed name.
  nameKey_ = nameKey;
  name_.set_halign(Gtk::ALIGN_CENTER);
  name_.set_valign(Gtk::ALIGN_CENTER);
  bindText(name_, catalog_, name);
  pages_.add(name_, nameKey_);
  pages_.add(main, "main");
  add(pages_);
}

void ModulePageFrame::showName() {
  pages_.set_visible_child(nameKey_);
  showAddButton(false);
  // Taking over the key makes the next setContent rebuild, even for the content that was there
  // before.
  contentKey_ = nameKey_;
}

// This switches the stack alone; the content key and the add button stay as showName() left them.
void ModulePageFrame::showMain() { pages_.set_visible_child("main"); }

void ModulePageFrame::setContent(const std::string& key, bool scrolls) {
  if (key == contentKey_ && content_) return;
  contentKey_ = key;
  // The order matters: the wrapper refers to the old content and goes first, and the two
  // empty-state pointers are cleared before buildContent, which may set them again. buildContent
  // must not return null, as its result is dereferenced.
  if (pull_) body_.remove(*pull_);
  pull_.reset();
  emptyHint_ = nullptr;
  emptyLabel_ = nullptr;
  content_ = buildContent(key);
  pull_ = std::make_unique<PullToSearchWrapper>(*content_, scrolls, pullParams_, catalog_);
  body_.pack_start(*pull_, true, true);
  pull_->show_all();
}

void ModulePageFrame::showAddButton(bool shown) {
  if (shown == addShown_) return;
  addShown_ = shown;
  if (!scales_) {
    addHolder_.set_visible(shown);
    addButton_.set_visible(shown);
    return;
  }
  // Scaled away it takes no input at once; it leaves the tree once it has shrunk.
  set_overlay_pass_through(addHolder_, !shown);
  addButton_.set_can_focus(shown);
  if (shown) {
    addHolder_.show();
    addButton_.show();
  }
  addScale_.animateTo(
      addHolder_, shown ? 1.0 : 0.0, [this](double scale) { addHolder_.setScale(scale); },
      [this] {
        // The flag is read when the animation ends, so a button shown again while shrinking is not
        // hidden.
        if (!addShown_) addHolder_.hide();
      });
}

std::unique_ptr<Gtk::Widget> ModulePageFrame::emptyHint(const std::string& text) {
  auto hint = std::make_unique<ListEmptyHint>(text);
  // The pointer does not own the hint and holds while the returned widget lives, so the widget
  // should become the page's content.
  emptyHint_ = hint.get();
  return hint;
}

std::unique_ptr<Gtk::Widget> ModulePageFrame::emptyLabel(const std::string& text,
                                                         bool followsText) {
  auto label = std::make_unique<Gtk::Label>(text);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  // A label that keeps its own text is not registered, so setEmptyText skips it and
  // emptyLabelText() does not report it.
  if (followsText) emptyLabel_ = label.get();
  return label;
}

std::unique_ptr<Gtk::Widget> ModulePageFrame::plusHint() {
  auto hint = std::make_unique<ListEmptyHint>(catalog_.l10n().listEmptyUsePlusHint());
  // This hint follows the language instead of setEmptyText, and so is left out of `emptyHint_`.
  relabel(*hint, catalog_, [hint = hint.get()](const AppLocalizations& l10n) {
    hint->setMessage(l10n.listEmptyUsePlusHint());
  });
  return hint;
}

void ModulePageFrame::setEmptyText(const std::string& text) {
  // Content without a registered empty state ignores the text; it is not kept for later.
  if (emptyHint_) emptyHint_->setMessage(text);
  if (emptyLabel_) emptyLabel_->set_text(text);
}

std::string ModulePageFrame::emptyLabelText() const {
  return emptyLabel_ ? std::string(emptyLabel_->get_text()) : std::string();
}

}  // namespace quorvel::ui
