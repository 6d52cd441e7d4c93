#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/models/scratchpad.h"
#include "app/ui/views/scratchpad/scratchpad_block_cards.h"

namespace quorvel::ui {

// The cards of a page in a scroller, for pages of hundreds of blocks: only the cards in view (and
// a margin either side) have widgets; spacers stand for the others by their last known height, so
// a key typed into a card lays out a dozen cards, not the page. The card holding the focus keeps
// its widget wherever it is scrolled to; Tab and Shift+Tab walk on past the built cards.
class ScratchpadCardColumn : public Gtk::ScrolledWindow {
 public:
  // Makes the card of a block; refreshes a kept card with its block's new value.
  using Create = std::function<std::unique_ptr<ScratchpadCard>(const ScratchpadBlock&)>;
  using Update = std::function<void(ScratchpadCard&, const ScratchpadBlock&)>;
  // Pixels kept built beyond each edge of the view.
  static constexpr int kMargin = 240;

  ScratchpadCardColumn(int gap, Create create, Update update);
  ~ScratchpadCardColumn() override;

  // The page's blocks in order: kept cards are refreshed, the others built when they come in view.
  void setBlocks(std::vector<ScratchpadBlock> blocks);
  // Every block of the page, in order.
  std::vector<std::string> blockIds() const;
  // The card of a block while it is built, else null.
  ScratchpadCard* cardFor(const std::string& blockId) const;
  std::size_t builtCount() const { return cards_.size(); }
  // Builds the block's card if need be and scrolls it into view.
  ScratchpadCard* scrollToBlock(const std::string& blockId);
  // The same, and again as the column is laid out around the card until it has its own height:
  // a block just appended lies past the end of what can be scrolled to until then.
  void revealBlock(const std::string& blockId);
  // The content box, for its margins.
  Gtk::Box& content() { return box_; }

 private:
  class Content : public Gtk::Box {
   public:
    explicit Content(ScratchpadCardColumn& column, int gap)
        : Gtk::Box(Gtk::ORIENTATION_VERTICAL, gap), column_(column) {}

   protected:
    bool on_focus(Gtk::DirectionType direction) override;
    void on_set_focus_child(Gtk::Widget* child) override;

   private:
    ScratchpadCardColumn& column_;
  };

  int heightOf(std::size_t index) const;
  // The top of a block's card within the content box.
  int topOf(std::size_t index) const;
  void scrollIntoView(std::size_t index);
  void continueReveal();
  void scheduleRefresh();
  void refreshWindow();
  void arrange(const std::vector<std::size_t>& built);
  void cardAllocated(const std::string& id, const Gtk::Allocation& allocation);
  bool focusBeyond(Gtk::DirectionType direction);
  std::size_t indexOfFocus() const;

  int gap_;
  Create create_;
  Update update_;
  Content box_;
  std::vector<ScratchpadBlock> blocks_;
  std::unordered_map<std::string, std::size_t> index_;
  std::unordered_map<std::string, std::unique_ptr<ScratchpadCard>> cards_;
  // Heights of cards as last laid out; the others are guessed from the last card of their type.
  std::unordered_map<std::string, int> heights_;
  std::unordered_map<int, int> typicalHeight_;
  std::vector<std::unique_ptr<Gtk::DrawingArea>> spacers_;
  // The block being brought into view until its card is laid out, else empty.
  std::string revealing_;
  // The children in order and the spacers' heights as last arranged.
  std::vector<std::pair<Gtk::Widget*, int>> arranged_;
  sigc::connection pending_;
  bool refreshing_ = false;
  bool refreshAgain_ = false;
};

}  // namespace quorvel::ui
