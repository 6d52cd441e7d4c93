#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/ui/views/events/event_paint.h"
#include "toolkit/drawn_accessible.h"

namespace quorvel::ui {

// Columns and card shape of the year overview for a width.
struct YearGridShape {
  int columns;
  double aspect;  // card width to height
};
YearGridShape yearGridShape(double width);

// The twelve months of the selected year as drawn cards; a day with events has a dot.
class YearCanvas : public Gtk::DrawingArea {
 public:
  explicit YearCanvas(EventsViewContext context);

  // The card of month 0..11 and the cell of a day inside it, as last laid out.
  Gdk::Rectangle cardRect(int month) const;
  void tapAt(double x, double y);
  // The months and their days as assistive technology and the keyboard reach them.
  DrawnAccessible& accessibleItems() { return *a11y_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct DayCell {
    double x, y, size;
    DateTime day;
    int month;  // the card, 0..11
  };
  void refresh();
  double heightFor(double width) const;
  std::vector<DrawnItem> itemsForAccessibility() const;
  void openMonthAt(DateTime day);

  EventsViewContext context_;
  int year_ = 0;
  std::vector<DayCell> cells_;
  TextCache texts_;
  DrawnAccessible* a11y_ = nullptr;
};

class YearView : public Gtk::ScrolledWindow {
 public:
  explicit YearView(EventsViewContext context);
  YearCanvas& canvas() { return canvas_; }

 private:
  YearCanvas canvas_;
};

}  // namespace quorvel::ui
