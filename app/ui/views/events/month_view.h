#pragma once

#include <gtkmm.h>

#include <map>
#include <string>
#include <vector>

#include "app/ui/components/common/animation.h"
#include "app/ui/components/common/keyed_list.h"
#include "app/ui/views/events/colour_transitions.h"
#include "app/ui/views/events/event_paint.h"
#include "app/ui/views/events/month_layout.h"
#include "toolkit/drawn_accessible.h"

namespace quorvel::ui {

// The weeks of the selected month as one drawn grid; each day's events as chips.
class MonthGrid : public Gtk::DrawingArea {
 public:
  explicit MonthGrid(EventsViewContext context);

  void setCompaction(double t);
  double compaction() const { return t_; }
  const std::vector<DateTime>& days() const { return days_; }
  // The cell of a day and the chips last drawn (tests and the pointer).
  Gdk::Rectangle cellRect(std::size_t index) const;
  struct Chip {
    double x, y, w, h;
    StoredEvent event;
    std::size_t cell;
  };
  const std::vector<Chip>& chips() const { return chips_; }
  // What a tap and a double tap at a point do.
  void tapAt(double x, double y);
  void doubleTapAt(double x, double y);
  // The days and chips as assistive technology and the keyboard reach them.
  DrawnAccessible& accessibleItems() { return *a11y_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void refresh();
  // The keyboard's focus on the selected day's cell.
  void focusSelectedDay();
  std::vector<DrawnItem> itemsForAccessibility() const;
  int cellAt(double x, double y) const;
  int weeks() const { return static_cast<int>((days_.size() + 6) / 7); }

  EventsViewContext context_;
  std::vector<DateTime> days_;
  std::vector<std::vector<StoredEvent>> dayEvents_;
  std::vector<Chip> chips_;
  TextCache texts_;
  ColourTransitions colours_{*this, 180};
  DrawnAccessible* a11y_ = nullptr;
  sigc::connection focusDay_;
  double t_ = 0;
};

// The month body: weekday row, grid and, while the grid is pulled up, the selected day's list.
class MonthView : public Gtk::Fixed {
 public:
  explicit MonthView(EventsViewContext context);

  MonthGrid& grid() { return grid_; }
  const MonthCompaction& compaction() const { return compaction_; }
  // The pull as the gestures drive it (public so that tests and the keyboard share the path).
  void beginPull();
  void pullBy(double distance);
  void releasePull();
  bool dayListShown() const { return dayListBox_.get_child_visible(); }
  std::vector<std::string> dayListKeys() const { return dayList_.keys(); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override;

 private:
  void applyCompaction(double t);
  void refreshDayList();
  bool onScroll(GdkEventScroll* event);
  bool settleAfterPause();

  EventsViewContext context_;
  Gtk::Box weekdays_{Gtk::ORIENTATION_HORIZONTAL};
  std::vector<Gtk::Label*> weekdayLabels_;
  MonthGrid grid_;
  Gtk::Box dayListBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label dayTitle_;
  Gtk::Separator dayDivider_;
  Gtk::ScrolledWindow dayScroll_;
  KeyedList dayList_;
  std::map<std::string, std::string> rowNames_;
  Gtk::Label dayEmpty_;
  MonthCompaction compaction_;
  Animation settle_{260, curves::easeOutCubic};
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double scrollPull_ = 0;
  bool pulling_ = false;
  sigc::connection pause_;
};

}  // namespace quorvel::ui
