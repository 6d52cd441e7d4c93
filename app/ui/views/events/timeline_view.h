#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/ui/components/common/alive_token.h"
#include "app/ui/views/events/colour_transitions.h"
#include "app/ui/views/events/event_paint.h"
#include "app/ui/views/events/task_block.h"
#include "app/ui/views/events/task_block_strip.h"
#include "app/ui/views/events/timeline_layout.h"
#include "toolkit/drawn_accessible.h"

namespace quorvel::ui {

// The day and week hour grid: day headers with their all-day events, an hour column and one
// column per day with the timed events side by side, drawn as one widget that scrolls itself.
class TimelineCanvas : public Gtk::DrawingArea {
 public:
  TimelineCanvas(EventsViewContext context, EventViewMode mode,
                 Glib::RefPtr<Gtk::Adjustment> scroll);

  const std::vector<DateTime>& days() const { return days_; }
  TimelineGeometry geometry() const { return geometry_; }
  double headerHeight() const { return headerHeight_; }
  // The band above the day headers that the strip of tasks covers; it scrolls with the grid.
  void setTopInset(double inset);
  // Where the hour grid starts in content coordinates.
  double gridTop() const { return top_ + headerHeight_; }
  // A wheel or touchpad scroll over the view (also over the strip); false when it is not used.
  bool scrollBy(GdkEventScroll* event);
  double contentHeight() const;
  // A drawn block of a timed or all-day event, in content coordinates.
  struct Hit {
    double x, y, w, h;
    StoredEvent event;
    std::size_t day = 0;
  };
  std::vector<Hit> blocksOf(std::size_t dayIndex) const;
  // Content coordinates (the scroll offset added).
  void tapAt(double x, double y);
  void doubleTapAt(double x, double y);
  // A task dropped at (x, y) becomes a block at the quarter hour under it; false when the point
  // is on no day column.
  bool dropTask(const TaskRecord& task, double x, double y);
  // The task a block shows, or none.
  TaskRecord blockTask(const std::string& eventId) const;
  int dragOverDay() const { return dragOverDay_; }
  // Day headers, all-day chips and blocks as assistive technology and the keyboard reach them.
  DrawnAccessible& accessibleItems() { return *a11y_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_scroll_event(GdkEventScroll* event) override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                      guint time) override;
  void on_drag_leave(const Glib::RefPtr<Gdk::DragContext>& context, guint time) override;
  bool on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                    guint time) override;
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& data, guint info, guint time) override;

 private:
  struct Day {
    DateTime date;
    std::vector<StoredEvent> allDay;
    std::vector<StoredEvent> timed;
    std::vector<TimelineInterval> intervals;
    std::unordered_map<std::string, TimelineSlot> slots;
  };
  void refresh();
  void relayout();
  std::vector<DrawnItem> itemsForAccessibility() const;
  void activateBlock(const StoredEvent& event);
  double columnWidth() const;
  int dayAt(double x) const;
  void drawHeader(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double x, double w);
  void drawColumn(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double x, double w,
                  double top, double bottom);

  EventsViewContext context_;
  EventViewMode mode_;
  Glib::RefPtr<Gtk::Adjustment> scroll_;
  std::vector<DateTime> days_;
  std::vector<Day> dayData_;
  TimelineGeometry geometry_;
  double headerHeight_ = 56;
  double top_ = 0;
  std::vector<Hit> headerHits_;
  std::unordered_map<std::string, TaskRecord> blockTasks_;
  int dragOverDay_ = -1;
  TextCache texts_;
  ColourTransitions colours_{*this, 180};
  DrawnAccessible* a11y_ = nullptr;
  AliveToken alive_;
};

// The hour grid with its scrollbar; the strip of tasks to drop (when there is a tasks holder)
// stands above the day headers and scrolls with them.
class TimelineView : public Gtk::Box {
 public:
  TimelineView(EventsViewContext context, EventViewMode mode);
  TimelineCanvas& canvas() { return canvas_; }
  TaskBlockStrip* strip() { return strip_.get(); }
  Glib::RefPtr<Gtk::Adjustment> scroll() const { return scroll_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Glib::RefPtr<Gtk::Adjustment> scroll_;
  Gtk::Overlay area_;
  TimelineCanvas canvas_;
  Gtk::Scrollbar scrollbar_;
  std::unique_ptr<TaskBlockStrip> strip_;
};

}  // namespace quorvel::ui
