#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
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

 private:
  void refresh();
  bool dropLeaving();
  std::unique_ptr<Gtk::Widget> buildBody(EventViewMode mode);

  EventsViewContext context_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Button previous_, today_, next_;
  AppIcon previousIcon_{"chevron_left"}, todayIcon_{"today"}, nextIcon_{"chevron_right"};
  Gtk::Stack bodies_;
  std::unique_ptr<Gtk::Widget> body_;
  std::unique_ptr<Gtk::Widget> leaving_;
  sigc::connection leavingTimer_;
  std::string bodyKey_;
  int bodySerial_ = 0;
  EventDraftSeed seed_;
  std::unique_ptr<AddButton> addButton_;
};

}  // namespace quorvel::ui
