#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/common/layout/pull_gesture.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

struct PullToSearchParams {
  std::function<void()> onPrimary;  // the page's primary action (search)
  std::string primaryIcon = "search";
  std::optional<std::string> primaryLabel;  // none: "Release to search"
  bool allowSync = true;
  // Asked when a pull starts: whether a manual sync is possible, running or cooling down.
  std::function<layout::PullSyncStep()> syncStep;
  std::function<bool()> syncRunning;  // tells "Syncing…" from "Synced moments ago"
  std::function<void()> onSync;       // starts a manual sync (not awaited)
};

// The search a pull opens on a page without a primary action of its own: the nearest one set on
// the wrapper or an ancestor (the shell sets it over its pages).
void setPullSearch(Gtk::Widget& scope, std::function<void()> open);

// Wraps a page's scrolling content: pulling it down past its top (a touchpad scroll, the mouse
// wheel at the top edge or a drag) arms a sync or the primary action, shown by a chip below the
// top bar, and runs it when the pull is let go. A page without a primary action opens the search
// set over it (setPullSearch), else offers only the sync. Content that does not scroll by itself
// is made
// scrollable, so that an empty page can still be pulled.
class PullToSearchWrapper : public Gtk::Overlay {
 public:
  PullToSearchWrapper(Gtk::Widget& child, bool childScrolls, PullToSearchParams params,
                      const CatalogHolder& catalog);

  // The pull as the gestures drive it (public so that tests and keyboard share the path).
  void beginPull();
  void pullBy(double delta);
  void releasePull();

  const layout::PullGesture& gesture() const { return gesture_; }
  std::string hintLabel() const { return label_.get_text(); }
  std::string hintIcon() const { return std::string(icon_.iconName()); }
  bool hintShown() const { return chip_.get_visible(); }
  Gtk::Widget& hintChip() { return chip_; }

 private:
  bool onScroll(GdkEventScroll* event);
  bool atTop() const;
  void showHint();

  // Whether letting go at this point would do anything.
  bool armsSomething() const;
  // The page's primary action, else the search set over it; none: a long pull does nothing.
  std::function<void()> primary() const;

  PullToSearchParams params_;
  const CatalogHolder& catalog_;
  layout::PullGesture gesture_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::EventBox chip_;
  Gtk::Box chipRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  AppIcon icon_{"search", 18};
  Gtk::Label label_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  sigc::connection wheelRelease_;
  bool pulling_ = false;
  double topOffset_ = 0;
};

}  // namespace quorvel::ui
