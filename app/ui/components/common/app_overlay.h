#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/ui/components/common/backdrop_blur.h"
#include "app/ui/components/common/layer_focus.h"

namespace quorvel::ui {

class ModalRoute;
class PageRoute;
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

  // Pages: the last pushed is shown. A plain widget is wrapped in a page route first.
  void pushRoute(PageRoute& route);
  PageRoute& pushRoute(Gtk::Widget& page);
  // Closes the page shown, with the dialogs that belong to it.
  void popRoute();
  PageRoute* currentRoute() const;
  std::size_t routeCount() const { return pages_.size(); }
  // Takes any page off the stack (PageRoute::close uses it).
  void removeRoute(PageRoute& route);
  // A page destroyed without being removed (the window going away) is forgotten.
  void forgetRoute(PageRoute& route);

  // Dialogs and sheets belong to their page: while another page covers it they wait hidden, out of
  // reach, and are back when it is shown again. Only those of the shown page are on top below.
  void addToLayer(Gtk::Widget& child, OverlayLayer layer);
  // A managed child is freed once removed (a closed dialog, a snack bar that went, a card).
  void removeFromLayer(Gtk::Widget& child);
  int modalCount() const;
  // The modal child of the shown page opened last, or nullptr.
  Gtk::Widget* topModal() const;
  // The dialog or sheet opened last that is not closing: it owns the keyboard.
  ModalRoute* topOpenModal() const;
  // Whether `widget` lies in a layer above the dialogs (a snack bar, the card).
  bool aboveModals(const Gtk::Widget& widget) const;
  // Makes what lies behind the topmost covering dialog insensitive (out of reach of the keyboard,
  // the pointer and assistive technology) and everything else sensitive again; routes call it
  // when they cover the window and when they close.
  void updateInert();

  // The layer that owns the keyboard: the dialog or sheet opened last that is not closing, else
  // the page shown; nullptr without either.
  Gtk::Widget* topLayer() const;
  // Hands the keyboard on from `closing` (a dialog or sheet on its way out): to `opener` when it
  // can take the focus inside the layer now on top, else to that layer's start. Nothing changes
  // while the focus rests in another layer that stays.
  void restoreFocus(Gtk::Widget& closing, Gtk::Widget* opener);
  // Once the loop is idle: the layer on top takes the focus when the window has none (nothing,
  // the window's own embedder, or a widget no longer on screen), as after a page's content was
  // replaced.
  void ensureFocusLater();

  // Dismisses the dialogs and sheets opened from `page`.
  void dismissModalsOf(const PageRoute& page);

  // The window goes (closed, or the process asked to end): every open dialog and sheet keeps what
  // an ordinary close would keep, now, and from here on a route that closes goes at once.
  void windowClosing();
  // The window is being torn down: nothing is left to animate or to give the focus back to.
  bool tearingDown() const { return tearingDown_ || gobj() == nullptr; }

  // A card above everything (the assistant's card); nullptr removes it.
  void setCard(Gtk::Widget* card);
  Gtk::Widget* card() const { return card_; }

  SnackBarManager& snackBars() { return *snackBars_; }

  // The window content below `upTo` (exclusive; nullptr: everything), drawn into an image at
  // 1 / `scale` of the overlay's size (a blurred backdrop needs no more than a quarter). Dialogs
  // that are closing are left out.
  Cairo::RefPtr<Cairo::ImageSurface> snapshotBelow(Gtk::Widget* upTo, int scale = kBackdropScale);

 protected:
  // Escape, Alt+Left and the pointer's back button go back on the shown page.
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  // With a dialog open, Tab moves only inside it.
  bool on_focus(Gtk::DirectionType direction) override;
  void on_remove(Gtk::Widget* child) override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  struct Entry {
    Gtk::Widget* widget;
    OverlayLayer layer;
  };
  void restack();
  bool goBack();
  // A modal route of the shown page (or of none), or another layer.
  bool onShownPage(const Entry& entry) const;
  // Hides the dialogs of covered pages and shows those of the shown page again.
  void followShownPage();
  // Focus on the way in and out of a page; `opener` gets it back when it can take it.
  void focusPushedPage(PageRoute& route);
  void leaveWithFocus(Gtk::Widget* page);
  void focusTopLayer(Gtk::Widget* opener);
  // The window's focus is nowhere a person could type into (see `ensureFocusLater`).
  bool focusLost(Gtk::Widget* focus) const;
  void ensureFocus();
  // A control that took the focus while a menu was closing is not told to assistive technology as
  // focused: it takes the focus once more, as it would by Tab.
  void retellFocus();
  void watchWindow();

  Gtk::Stack routes_;
  std::vector<PageRoute*> pages_;
  std::vector<Entry> layered_;
  Gtk::Widget* card_ = nullptr;
  std::unique_ptr<SnackBarManager> snackBars_;
  Gtk::Window* window_ = nullptr;
  sigc::connection windowFocus_;
  sigc::connection windowActive_;
  sigc::connection focusCheck_;
  sigc::connection focusTold_;
  WeakWidget retold_;
  bool tearingDown_ = false;
  gulong destroyHandler_ = 0;
};

}  // namespace quorvel::ui
