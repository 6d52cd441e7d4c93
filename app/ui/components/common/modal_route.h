#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/common/color/color_utils.h"
#include "app/defines/app_dialog_style.h"
#include "app/ui/components/common/animation.h"

namespace quorvel::ui {

class AppOverlay;
class PageRoute;

enum class RoutePlacement { center, bottom };

struct RouteOptions {
  color::Argb barrierColor = kAppBarrierColor;
  bool barrierDismissible = true;
  int transitionMs = AppDialogStyle::kDialogTransitionMs;
  RoutePlacement placement = RoutePlacement::center;
  // Replaces the default dismissal for a barrier tap or Escape (a detail sheet's save-or-discard
  // path); it may close the route itself.
  std::function<void()> onBarrierTap;
  // The content fades in and out with the barrier (ease-out).
  bool fadeContent = true;
  // The content grows from this scale to 1 along an ease-out-back curve (1: no scaling).
  double enterScale = 1;
  // The page the route belongs to and goes with; null: the page shown when it opens.
  PageRoute* owner = nullptr;
  // What lies behind is blurred; without it (a plain alert dialog) it only darkens.
  bool blurBackdrop = true;
};

// Marks the widget a dialog or sheet opens with the focus in (a new item's first field). The route
// asks its content for it when it opens; without one the focus goes to the first control.
void setInitialFocus(Gtk::Widget& widget);

// One modal layer of the overlay: the blurred, darkened backdrop (barrier) and the content above
// it. It fades in over the transition, and out again when closed, then removes itself.
class ModalRoute : public Gtk::EventBox {
 public:
  // `content` is taken over (managed). `onDismiss` runs when the barrier, Escape or a drag asks
  // the route to go away without a value; it normally calls `close`.
  ModalRoute(AppOverlay& overlay, Gtk::Widget& content, RouteOptions options,
             std::function<void()> onDismiss);
  ~ModalRoute() override;

  // Starts the closing transition; the route removes itself from the overlay at its end. While the
  // window is torn down it closes at once and goes with the window.
  void close();
  bool closing() const { return closing_; }
  // Open and drawn over the whole window: what lies behind it is out of reach (insensitive).
  bool covering() const { return covering_ && !closing_; }

  PageRoute* owner() const { return owner_; }
  // The owning page went away: the route is dismissed whatever the barrier allows.
  void ownerGone();
  void forgetOwner() { owner_ = nullptr; }

  // What a barrier tap does (the barrier-dismissible flag or the override decides).
  void barrierTapped();

  Gtk::Widget& content() { return *content_; }
  double animationValue() const { return animation_.value(); }
  // The current blur sigma; 0 while no blur layer is drawn (always, without the blur).
  double blurSigma() const;
  const RouteOptions& options() const { return options_; }

  // Called when the route is gone for good without `close` (its overlay destroyed).
  std::function<void()> onDestroyedOpen;
  // Called while the window goes with the route open: it keeps what an ordinary close would keep,
  // at once, without asking.
  std::function<void()> onWindowClosing;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  // Tab and Shift+Tab cycle through the content's controls and never leave it.
  bool on_focus(Gtk::DirectionType direction) override;
  void on_map() override;

 private:
  void onFrame(double t);
  void focusInitial();
  void refocus();
  void updateCovering();

  AppOverlay& overlay_;
  PageRoute* owner_;
  Gtk::Widget* content_;
  RouteOptions options_;
  std::function<void()> onDismiss_;
  Animation animation_;
  bool closing_ = false;
  bool opened_ = false;
  bool shown_ = false;  // the opening transition has ended
  bool covering_ = false;
  Cairo::RefPtr<Cairo::ImageSurface> blurred_;
  Gtk::Widget* previousFocusRaw_ = nullptr;
  sigc::connection previousFocusGone_;
  sigc::connection removal_;
  sigc::connection focusTrap_;
  sigc::connection snapshot_;
};

}  // namespace quorvel::ui
