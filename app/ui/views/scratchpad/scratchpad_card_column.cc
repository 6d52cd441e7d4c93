#include "app/ui/views/scratchpad/scratchpad_card_column.h"

#include <algorithm>

namespace quorvel::ui {
namespace {

// What a card is taken to measure before any card of its type was laid out.
int firstGuess(ScratchpadBlockType type) {
  switch (type) {
    case ScratchpadBlockType::text:
      return 130;
    case ScratchpadBlockType::image:
      return 420;
    default:
      return 90;
  }
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

ScratchpadCardColumn::ScratchpadCardColumn(int gap, Create create, Update update)
    : gap_(gap), create_(std::move(create)), update_(std::move(update)), box_(*this, gap) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  add(box_);
  box_.show();
  // The viewport would scroll to a focused card by an allocation a card built this turn does
  // not have yet; the content box scrolls by the card's place instead.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child())) {
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(viewport->gobj()), nullptr);
    gtk_container_set_focus_hadjustment(GTK_CONTAINER(viewport->gobj()), nullptr);
  }
  get_vadjustment()->signal_value_changed().connect([this] { scheduleRefresh(); });
  get_vadjustment()->signal_changed().connect([this] {
    if (!revealing_.empty()) continueReveal();
    scheduleRefresh();
  });
}

ScratchpadCardColumn::~ScratchpadCardColumn() {
  pending_.disconnect();
  for (auto& [id, card] : cards_) box_.remove(*card);
  for (auto& spacer : spacers_) box_.remove(*spacer);
  // A text card may write its last typing as it goes; nothing of the column is touched then.
  auto leaving = std::move(cards_);
  leaving.clear();
}

void ScratchpadCardColumn::setBlocks(std::vector<ScratchpadBlock> blocks) {
  blocks_ = std::move(blocks);
  index_.clear();
  std::unordered_map<std::string, int> heights;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const ScratchpadBlock& block = blocks_[i];
    index_[block.id] = i;
    // A guess once given stays until the card is laid out: a better guess for others must not
    // move what is shown.
    auto known = heights_.find(block.id);
    if (known != heights_.end()) {
      heights.emplace(block.id, known->second);
      continue;
    }
    auto typical = typicalHeight_.find(static_cast<int>(block.type));
    heights.emplace(block.id,
                    typical != typicalHeight_.end() ? typical->second : firstGuess(block.type));
  }
  heights_ = std::move(heights);
  for (auto& [id, card] : cards_) {
    auto at = index_.find(id);
    if (at != index_.end() && update_) update_(*card, blocks_[at->second]);
  }
  pending_.disconnect();
  refreshWindow();
}

std::vector<std::string> ScratchpadCardColumn::blockIds() const {
  std::vector<std::string> ids;
  ids.reserve(blocks_.size());
  for (const ScratchpadBlock& block : blocks_) ids.push_back(block.id);
  return ids;
}

ScratchpadCard* ScratchpadCardColumn::cardFor(const std::string& blockId) const {
  auto found = cards_.find(blockId);
  return found == cards_.end() ? nullptr : found->second.get();
}

int ScratchpadCardColumn::heightOf(std::size_t index) const {
  auto found = heights_.find(blocks_[index].id);
  return found == heights_.end() ? firstGuess(blocks_[index].type) : std::max(1, found->second);
}

int ScratchpadCardColumn::topOf(std::size_t index) const {
  int top = box_.get_margin_top();
  for (std::size_t i = 0; i < index && i < blocks_.size(); ++i) top += heightOf(i) + gap_;
  return top;
}

void ScratchpadCardColumn::scrollIntoView(std::size_t index) {
  auto adjustment = get_vadjustment();
  const double top = topOf(index);
  const double bottom = top + heightOf(index);
  const double page = adjustment->get_page_size();
  if (top < adjustment->get_value()) {
    adjustment->set_value(top);
  } else if (bottom > adjustment->get_value() + page) {
    adjustment->set_value(std::min(top, bottom - page));
  }
}

ScratchpadCard* ScratchpadCardColumn::scrollToBlock(const std::string& blockId) {
  auto at = index_.find(blockId);
  if (at == index_.end()) return nullptr;
  scrollIntoView(at->second);
  pending_.disconnect();
  refreshWindow();
  return cardFor(blockId);
}

void ScratchpadCardColumn::revealBlock(const std::string& blockId) {
  revealing_ = blockId;
  scrollToBlock(blockId);
}

void ScratchpadCardColumn::continueReveal() {
  auto at = index_.find(revealing_);
  if (at == index_.end()) {
    revealing_.clear();
    return;
  }
  // Called while the column is allocated: the cards it needs come on the refresh after.
  scrollIntoView(at->second);
  scheduleRefresh();
}

void ScratchpadCardColumn::scheduleRefresh() {
  if (pending_.connected()) return;
  // Ahead of the next frame's layout, so that a scroll shows built cards.
  pending_ = Glib::signal_idle().connect(
      [this] {
        refreshWindow();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

std::size_t ScratchpadCardColumn::indexOfFocus() const {
  auto* card = dynamic_cast<const ScratchpadCard*>(box_.get_focus_child());
  if (!card) return kNone;
  auto at = index_.find(card->blockId());
  return at == index_.end() ? kNone : at->second;
}

void ScratchpadCardColumn::refreshWindow() {
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  std::vector<std::unique_ptr<ScratchpadCard>> leaving;
  do {
    refreshAgain_ = false;
    auto adjustment = get_vadjustment();
    // Before the first allocation there is no page: a screenful of a typical window is assumed.
    const double page = adjustment->get_page_size() > 0 ? adjustment->get_page_size() : 1000;
    const double from = adjustment->get_value() - box_.get_margin_top() - kMargin;
    const double to = adjustment->get_value() - box_.get_margin_top() + page + kMargin;
    std::vector<std::size_t> built;
    double y = 0;
    for (std::size_t i = 0; i < blocks_.size() && y <= to; ++i) {
      const int height = heightOf(i);
      if (y + height >= from) built.push_back(i);
      y += height + gap_;
    }
    // The card being typed into stays, wherever it is scrolled to.
    const std::size_t focused = indexOfFocus();
    if (focused != kNone && !std::binary_search(built.begin(), built.end(), focused))
      built.insert(std::lower_bound(built.begin(), built.end(), focused), focused);

    for (auto it = cards_.begin(); it != cards_.end();) {
      auto at = index_.find(it->first);
      if (at != index_.end() && std::binary_search(built.begin(), built.end(), at->second)) {
        ++it;
        continue;
      }
      box_.remove(*it->second);
      arranged_.clear();
      leaving.push_back(std::move(it->second));
      it = cards_.erase(it);
    }
    for (std::size_t i : built) {
      const ScratchpadBlock& block = blocks_[i];
      if (cards_.contains(block.id)) continue;
      std::unique_ptr<ScratchpadCard> card = create_(block);
      if (!card) continue;
      card->signal_size_allocate().connect(
          [this, id = block.id](Gtk::Allocation& allocation) { cardAllocated(id, allocation); });
      box_.pack_start(*card, false, false);
      card->show_all();
      arranged_.clear();
      cards_.emplace(block.id, std::move(card));
    }
    arrange(built);
  } while (refreshAgain_);
  refreshing_ = false;
  // Last: a card that goes may write its last typing, which may set the blocks again.
  leaving.clear();
}

void ScratchpadCardColumn::arrange(const std::vector<std::size_t>& built) {
  // Cards, and between them spacers for the cards without widgets and the gaps between those.
  std::vector<std::pair<Gtk::Widget*, int>> order;
  std::size_t spacerCount = 0;
  auto spaceFor = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (spacerCount == spacers_.size()) {
      spacers_.push_back(std::make_unique<Gtk::DrawingArea>());
      spacers_.back()->set_no_show_all(true);
      box_.pack_start(*spacers_.back(), false, false);
    }
    int height = static_cast<int>(to - from - 1) * gap_;
    for (std::size_t i = from; i < to; ++i) height += heightOf(i);
    order.emplace_back(spacers_[spacerCount++].get(), height);
  };
  std::size_t next = 0;
  for (std::size_t i : built) {
    auto card = cards_.find(blocks_[i].id);
    if (card == cards_.end()) continue;
    spaceFor(next, i);
    order.emplace_back(card->second.get(), -1);
    next = i + 1;
  }
  spaceFor(next, blocks_.size());
  if (order == arranged_) return;
  for (std::size_t position = 0; position < order.size(); ++position) {
    auto [widget, height] = order[position];
    if (height >= 0) {
      widget->set_size_request(-1, height);
      widget->show();
    }
    box_.reorder_child(*widget, static_cast<int>(position));
  }
  for (std::size_t i = spacerCount; i < spacers_.size(); ++i) spacers_[i]->hide();
  arranged_ = std::move(order);
}

void ScratchpadCardColumn::cardAllocated(const std::string& id, const Gtk::Allocation& allocation) {
  auto known = heights_.find(id);
  auto at = index_.find(id);
  if (known == heights_.end() || at == index_.end()) return;
  const int before = known->second;
  const int after = allocation.get_height();
  if (after <= 1) return;
  if (before != after) {
    known->second = after;
    typicalHeight_[static_cast<int>(blocks_[at->second].type)] = after;
    // A card wholly above the view that turns out taller or shorter than thought would push what
    // is shown: the view moves with it.
    auto adjustment = get_vadjustment();
    if (allocation.get_y() + before <= adjustment->get_value())
      adjustment->set_value(adjustment->get_value() + after - before);
  }
  if (id == revealing_) {
    // Its own height is known now, and the scrolled area holds it: the last step.
    revealing_.clear();
    scrollIntoView(at->second);
  }
}

bool ScratchpadCardColumn::focusBeyond(Gtk::DirectionType direction) {
  const bool forward = direction == Gtk::DIR_TAB_FORWARD;
  const std::size_t focused = indexOfFocus();
  if (focused == kNone) return false;
  // The next card along, built and brought into view if it was not.
  for (std::size_t i = forward ? focused + 1 : focused - 1; i < blocks_.size();
       i = forward ? i + 1 : i - 1) {
    ScratchpadCard* card = scrollToBlock(blocks_[i].id);
    if (card && card->child_focus(direction)) return true;
  }
  return false;
}

bool ScratchpadCardColumn::Content::on_focus(Gtk::DirectionType direction) {
  const bool tab = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD;
  Gtk::Widget* current = get_focus_child();
  // Tab moves through the card first, then on to its neighbour by place, built or not.
  if (!tab || current == nullptr) return Gtk::Box::on_focus(direction);
  if (current->child_focus(direction)) return true;
  return column_.focusBeyond(direction);
}

void ScratchpadCardColumn::Content::on_set_focus_child(Gtk::Widget* child) {
  Gtk::Box::on_set_focus_child(child);
  auto* card = dynamic_cast<ScratchpadCard*>(child);
  if (!card) return;
  auto at = column_.index_.find(card->blockId());
  if (at != column_.index_.end()) column_.scrollIntoView(at->second);
}

}  // namespace quorvel::ui
