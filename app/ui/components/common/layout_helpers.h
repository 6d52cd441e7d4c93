#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/defines/layout_rules.h"

namespace quorvel::ui {

// True when the window of `context` is narrower than the layout breakpoint of the settings.
bool isCompactLayoutOf(const Gtk::Widget& context);
double desktopLayoutBreakpointOf(const Gtk::Widget& context);

// The part of the window covered by system interface at the bottom: none on the desktop.
inline double bottomSystemInset(const Gtk::Widget&) { return 0; }
inline double moduleBarBottomPadding(const Gtk::Widget& c) {
  return quorvel::moduleBarBottomPadding(bottomSystemInset(c));
}
inline double moduleAddButtonBottom(const Gtk::Widget& c) {
  return quorvel::moduleAddButtonBottom(bottomSystemInset(c));
}
inline double moduleListBottomPadding(const Gtk::Widget& c) {
  return quorvel::moduleListBottomPadding(bottomSystemInset(c));
}

// A scroller that scrolls only vertically and is as tall as its content up to `maxHeight` (-1:
// as far as its place allows); with `maxWidth` it is also as wide as its content up to that.
void growWithContent(Gtk::ScrolledWindow& scroller, int maxHeight = -1, int maxWidth = -1);

// A container of one child, as big as the child, with no window of its own: an event box without
// the input window that each event box adds (in a list those come by the hundred).
class ChildSizedBin : public Gtk::Bin {
 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
};

// Publishes to its subtree how much of the top bar is drawn over the top of the page.
class TopBarOverlap : public ChildSizedBin {
 public:
  explicit TopBarOverlap(double overlap = appTopBarHeight) : overlap_(overlap) {}

  double overlap() const { return overlap_; }
  // Tells dependents about any change (NaN counts as a change).
  void setOverlap(double overlap);
  sigc::signal<void()>& signalChanged() { return changed_; }

  // How much of the top bar covers the top of `element`; 0 without a TopBarOverlap above it or
  // before layout.
  static double overlapOf(const Gtk::Widget& element);

 private:
  double overlap_;
  sigc::signal<void()> changed_;
};

// Recognises horizontal swipes over `area` and reports their outcome (the main view opens its left
// menu on rightward and closes it on leftward).
class ContentSwipeDetector {
 public:
  ContentSwipeDetector(Gtk::Widget& area, std::function<void(ContentSwipe)> onSwipe,
                       double edgeInset = 0, bool avoidEdges = false);
  ~ContentSwipeDetector();
  ContentSwipeDetector(const ContentSwipeDetector&) = delete;
  ContentSwipeDetector& operator=(const ContentSwipeDetector&) = delete;

 private:
  Gtk::Widget& area_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  std::function<void(ContentSwipe)> onSwipe_;
  double edgeInset_;
  bool avoidEdges_;
  double velocityX_ = 0;
  sigc::connection resolve_;
};

// A horizontal drag that is only accepted once the pointer has moved left beyond the drag
// threshold; rightward drags are left to the enclosing scrollers.
class LeftwardDragGestureRecognizer {
 public:
  LeftwardDragGestureRecognizer(Gtk::Widget& widget, std::function<void(double dx)> onUpdate,
                                std::function<void(double dx, bool accepted)> onEnd);

 private:
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  bool accepted_ = false;
};

}  // namespace quorvel::ui
