#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

namespace quorvel::ui {

class SnackBarManager;

// The layers above the pages, bottom to top. Dialogs and sheets share the modal layer in the order
// they were opened, so a dialog opened from a sheet covers it.
enum class OverlayLayer { modal = 1, snackBars = 2, card = 3 };

// The root of the window: a stack of routes (pages) with the modal routes, the snack bars and one
// card above them. Every in-window dialog, sheet and snack bar lives here.
class AppOverlay : public Gtk::Overlay {
 public:
  AppOverlay();
  ~AppOverlay() override;

  // The overlay that holds `widget`, or nullptr.
  static AppOverlay* of(Gtk::Widget& widget);

  // Pages: the last pushed is shown.
  void pushRoute(Gtk::Widget& page);
  void popRoute();
  Gtk::Widget* currentRoute() const;
  std::size_t routeCount() const { return pages_.size(); }

  void addToLayer(Gtk::Widget& child, OverlayLayer layer);
  void removeFromLayer(Gtk::Widget& child);
  int modalCount() const;
  // The modal child opened last, or nullptr.
  Gtk::Widget* topModal() const;

  // A card above everything (the assistant's card); nullptr removes it.
  void setCard(Gtk::Widget* card);
  Gtk::Widget* card() const { return card_; }

  SnackBarManager& snackBars() { return *snackBars_; }

  // The window content below `upTo` (exclusive; nullptr: everything), drawn into an image.
  Cairo::RefPtr<Cairo::ImageSurface> snapshotBelow(Gtk::Widget* upTo);

 private:
  struct Entry {
    Gtk::Widget* widget;
    OverlayLayer layer;
  };
  void restack();

  Gtk::Stack routes_;
  std::vector<Gtk::Widget*> pages_;
  std::vector<Entry> layered_;
  Gtk::Widget* card_ = nullptr;
  std::unique_ptr<SnackBarManager> snackBars_;
};

}  // namespace quorvel::ui
