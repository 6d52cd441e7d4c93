#pragma once

#include <gtkmm.h>

#include <optional>

namespace quorvel::ui {

// A card whose look follows the height its layout offers: set by the layout, or, until one is
// set, the height the card is allocated (tiles). `Box` is the card's filled box.
template <typename Box>
class FittedCard : public Box {
 public:
  using Box::Box;

  // The height the layout offers; none: unbounded. Tiles take it from their allocation.
  void setOfferedHeight(std::optional<double> height) {
    followAllocation_ = false;
    offered_ = height;
    applyMode();
  }

 protected:
  // Shows what fits the offered height.
  virtual void applyMode() = 0;

  void on_size_allocate(Gtk::Allocation& allocation) override {
    Box::on_size_allocate(allocation);
    if (!followAllocation_) return;
    const double height = allocation.get_height();
    if (offered_ && *offered_ == height) return;
    offered_ = height;
    // Visibility changes wait for the end of this layout pass.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { applyMode(); }, *this));
  }

  std::optional<double> offered_;

 private:
  bool followAllocation_ = true;
};

}  // namespace quorvel::ui
