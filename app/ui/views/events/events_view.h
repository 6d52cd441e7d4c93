#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/ui/components/common/animation.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/views/events/event_paint.h"

namespace quorvel::ui {

// The page of the events module: the header with the shown period and its buttons, the body of
// the view mode and the add button.
class EventsView : public Gtk::Overlay {
 public:
  explicit EventsView(EventsViewContext context);

  // The key of the body: the view mode and the quick range ("month_none"); a new key builds a
  // new body, the same key keeps it (and its scroll position).
  std::string bodyKey() const { return bodyKey_; }
  Gtk::Widget* body() const { return body_.get(); }
  std::string title() const { return title_.get_text(); }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& todayButton() { return today_; }
  Gtk::Button& nextButton() { return next_; }
  bool periodButtonsShown() const { return previous_.get_visible(); }
  const EventDraftSeed& draftSeed() const { return seed_; }
  const EventsViewContext& context() const { return context_; }
  AddButton* addButton() { return addButton_.get(); }
  PullToSearchWrapper& pullSurface() { return *pull_; }
  // How far the header and the new body are into their switch (1: settled).
  double switchProgress() const { return switched_ ? switch_.value() : 1.0; }

 private:
  void refresh();
  bool dropLeaving();
  void animateSwitch();
  std::unique_ptr<Gtk::Widget> buildBody(EventViewMode mode);

  EventsViewContext context_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Button previous_, today_, next_;
  AppIcon previousIcon_{"chevron_left"}, todayIcon_{"today"}, nextIcon_{"chevron_right"};
  Gtk::Stack bodies_;
  // The body area scrolls nothing itself: the bodies do. It is there for the pull to search.
  Gtk::ScrolledWindow pullScroller_;
  std::unique_ptr<PullToSearchWrapper> pull_;
  Animation switch_;
  bool switched_ = false;
  std::unique_ptr<Gtk::Widget> body_;
  std::unique_ptr<Gtk::Widget> leaving_;
  sigc::connection leavingTimer_;
  std::string bodyKey_;
  int bodySerial_ = 0;
  EventDraftSeed seed_;
  std::unique_ptr<AddButton> addButton_;
};

}  // namespace quorvel::ui
