/*
 * Draws a month as a grid of day cells with event chips and, when the grid is pulled up, shares
 * the height with a list of the selected day's events. The selected date lives in the context's
 * events provider: clicks, arrow keys and assistive technology write it there, and listeners
 * rebuild the cached days and the list from it. Drags and scrolls drive one pull, which begins,
 * follows the distance and settles by animation; each step hands a compaction value to the grid
 * and queues the layout. Painting records the chip rectangles that hit testing and accessibility
 * read, so those describe the last frame.
 */
#include "app/ui/views/events/month_view.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {
namespace {

constexpr double kWeekdayRowHeight = 32;
// A wheel notch is a step without a distance: one notch pulls past the switching threshold.
constexpr double kWheelNotch = 50;

// Decides between white and black text on a fill. The root of 0.15 is about 0.387, so a luminance
// up to about 0.337 counts as dark: 0.2 gives 0.0625 and white text, 0.5 gives 0.3025 and black
// text.
bool isDarkColour(Argb c) {
  const double l = color::relativeLuminance(c) + 0.05;
  return l * l <= 0.15;
}

Argb hintColour(const ColorScheme& scheme) { return color::withAlpha(scheme.onSurface, 0.6); }

// The accent bar of a row of the day list.
class AccentBar : public Gtk::DrawingArea {
 public:
  void setColour(Argb colour) {
    colour_ = colour;
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    roundedRect(cr, 0, 0, get_allocated_width(), get_allocated_height(), 1.5);
    setSourceArgb(cr, colour_);
    cr->fill();
    return true;
  }

 private:
  // Alpha is the top byte, so the bar stays invisible until a row is filled and sets its colour.
  Argb colour_ = 0;
};

}  // namespace

MonthGrid::MonthGrid(EventsViewContext context)
    : Glib::ObjectBase("QuorvelMonthGrid"), context_(std::move(context)) {
  // The items are fetched through this callback, not pushed. That is why refresh(), a new size and
  // a frame with different chips each call invalidate().
  a11y_ = &DrawnAccessible::attach(Gtk::Widget::gobj(), [this] { return itemsForAccessibility(); });
  // A drawing area takes neither keyboard focus nor input events by default; without this call and
  // the event mask, grab_focus() and the click, key and scroll handlers would have no effect.
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK);
  context_.events.addListener(sigc::mem_fun(*this, &MonthGrid::refresh));
  // Texts and dates are drawn in the language of the catalog.
  relabel(*this, context_.catalog, [this](const AppLocalizations&) { refresh(); });
}

// Keeps dayEvents_ parallel to days_: on_draw() reads dayEvents_[i] for days_[i] without a bounds
// check, so the two must be rebuilt together. chips_ still holds the previous frame until the
// queued redraw runs.
void MonthGrid::refresh() {
  days_ = monthGridDays(context_.events.selectedDate());
  dayEvents_.clear();
  for (const auto& day : days_) dayEvents_.push_back(context_.events.eventsForDay(day));
  setAccessible(*this, ATK_ROLE_TABLE,
                selectionLabel(context_.catalog.l10n(), context_.catalog.language(),
                               EventViewMode::month, context_.events.selectedDate()));
  a11y_->invalidate();
  queue_draw();
}

std::vector<DrawnItem> MonthGrid::itemsForAccessibility() const {
  std::vector<DrawnItem> items;
  // The actions stored in the items run after this const call has returned and change the
  // selection, so they hold a non-const pointer.
  auto* self = const_cast<MonthGrid*>(this);
  const std::string& language = context_.catalog.language();
  auto box = [](double x, double y, double w, double h) {
    return GdkRectangle{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                        static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
  };
  // One cursor walks chips_ across all days, which works because on_draw() appends chips in
  // ascending cell order. With chips in cells 0, 0 and 2, day 0 takes two, day 1 none and day 2
  // one.
  std::size_t chip = 0;
  for (std::size_t i = 0; i < days_.size(); ++i) {
    // A copy, since the action below captures it and may run after refresh() has replaced days_.
    const DateTime day = days_[i];
    const Gdk::Rectangle cell = cellRect(i);
    // Days are reached with the arrow keys; Tab goes from event to event. A day tells how many
    // events it holds, as a year's days do.
    std::string name = formatDateSkeleton(day, "yMMMMEEEEd", language);
    if (i < dayEvents_.size() && !dayEvents_[i].empty()) {
      name += ", " + context_.catalog.l10n().eventsDayEventCount(
                         static_cast<int64_t>(dayEvents_[i].size()));
    }
    // The key is built from the grid index, not the date. focusSelectedDay() composes the same
    // string, so the two have to change together.
    items.push_back({"day:" + std::to_string(i), std::move(name), ATK_ROLE_TABLE_CELL,
                     box(cell.get_x(), cell.get_y(), cell.get_width(), cell.get_height()),
                     [self, day] { self->context_.events.setSelectedDate(day); }, false});
    for (; chip < chips_.size() && chips_[chip].cell == i; ++chip) {
      const Chip& c = chips_[chip];
      // The cell index is part of the key, so an event drawn in cells 3 and 4 yields two distinct
      // items.
      items.push_back(eventItem(context_, "chip:" + std::to_string(i) + ":" + c.event->id, c.event,
                                c.x, c.y, c.w, c.h));
    }
  }
  return items;
}

// Item rectangles derive from the allocation, so a new size makes them stale even when days and
// events are unchanged.
void MonthGrid::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  a11y_->invalidate();
}

bool MonthGrid::on_focus(Gtk::DirectionType direction) {
  // The result goes back to GTK: false means no item took the focus, and it moves on to the next
  // widget.
  const bool kept = a11y_->focus(static_cast<GtkDirectionType>(direction));
  // Without an event to land on, the focus rests on the selected day, named and ringed.
  if (kept && a11y_->focusedItem() == nullptr) focusSelectedDay();
  return kept;
}

bool MonthGrid::on_focus_in_event(GdkEventFocus* event) {
  const bool handled = Gtk::DrawingArea::on_focus_in_event(event);
  // However the grid took the focus (a click, a closed sheet handing it back), it lands on the
  // selected day once the loop is idle, unless Tab chose an event meanwhile: a screen reader
  // never hears only the table.
  focusDay_.disconnect();
  // At most one callback is pending, as an earlier one has just been disconnected. track_obj()
  // ties it to the grid, so it cannot run on a destroyed one, and returning false makes it run
  // once.
  focusDay_ = Glib::signal_idle().connect(sigc::track_obj(
      [this] {
        // The focus may have left the grid again before the loop became idle, hence the second
        // look.
        if (is_focus() && a11y_->focusedItem() == nullptr) focusSelectedDay();
        return false;
      },
      *this));
  return handled;
}

// Searches days_ as it stands, so after a jump to another month it finds the cell only once
// refresh() has rebuilt the days. Without a match the focus stays where it was.
void MonthGrid::focusSelectedDay() {
  const DateTime selected = context_.events.selectedDate();
  for (std::size_t i = 0; i < days_.size(); ++i) {
    if (isSameDay(days_[i], selected)) {
      a11y_->focusItem("day:" + std::to_string(i));
      return;
    }
  }
}

// Affects only how cells are drawn, through the metrics and the chip fit; the grid's height comes
// from MonthView's layout.
void MonthGrid::setCompaction(double t) {
  t_ = std::clamp(t, 0.0, 1.0);
  queue_draw();
}

// Gives the whole cell, without the gaps on_draw() leaves. With six weeks in 700 by 600 pixels,
// index 9 is column 2 of row 1: x 200, y 100, 100 wide and high. days_ must not be empty, because
// the row height is divided by weeks().
Gdk::Rectangle MonthGrid::cellRect(std::size_t index) const {
  const double cellWidth = get_allocated_width() / 7.0;
  const double rowHeight = std::max(1.0, get_allocated_height() / static_cast<double>(weeks()));
  const int column = static_cast<int>(index % 7);
  const int row = static_cast<int>(index / 7);
  return Gdk::Rectangle(static_cast<int>(column * cellWidth), static_cast<int>(row * rowHeight),
                        static_cast<int>(cellWidth), static_cast<int>(rowHeight));
}

int MonthGrid::cellAt(double x, double y) const {
  // Negative positions are refused before the division, as the conversion to int rounds toward
  // zero: x = -5 in a cell 100 wide would otherwise count as column 0.
  if (days_.empty() || x < 0 || y < 0) return -1;
  const double cellWidth = get_allocated_width() / 7.0;
  const double rowHeight = std::max(1.0, get_allocated_height() / static_cast<double>(weeks()));
  const int column = static_cast<int>(x / cellWidth);
  const int row = static_cast<int>(y / rowHeight);
  const int index = row * 7 + column;
  // Without the column test, a point past the right edge would wrap into the next week: at a width
  // of 700, x = 720 gives column 7, which in row 0 is index 7, the first day of the second row.
  if (column > 6 || index >= static_cast<int>(days_.size())) return -1;
  return index;
}

bool MonthGrid::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The last frame's chips are set aside for the comparison at the end. When there is nothing to
  // draw, the early return leaves chips_ empty, so no click can hit a chip that is no longer
  // visible.
  const std::vector<Chip> before = std::move(chips_);
  chips_.clear();
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  if (days_.empty() || width <= 0 || height <= 0) return true;
  const ColorScheme& scheme = currentScheme();
  const Argb moduleColour = eventsModuleColor();
  const DateTime selected = context_.events.selectedDate();
  const DateTime today = DateTime::now();
  const int month = selected.toLocal().month();
  const MonthCellMetrics m = monthCellMetrics(t_);
  const double cellWidth = width / 7;
  const double rowHeight = std::max(1.0, height / weeks());
  const auto& l10n = context_.catalog.l10n();

  for (std::size_t i = 0; i < days_.size(); ++i) {
    const DateTime& day = days_[i];
    const bool inMonth = day.month() == month;
    // The insets leave gaps of 3 pixels between columns and 2 between rows; max() keeps the sizes
    // from turning negative in a tiny grid.
    const double x = (i % 7) * cellWidth + 1.5;
    const double y = static_cast<double>(i / 7) * rowHeight + 1;
    const double w = std::max(0.0, cellWidth - 3);
    const double h = std::max(0.0, rowHeight - 2);

    cr->save();
    roundedRect(cr, x, y, w, h, 6);
    // Each cell owns two colour slots, the even one for its fill and the next for its border: cell
    // 3 uses 6 and 7. They belong to the position in the grid, not to the date.
    const int slot = static_cast<int>(i) * 2;
    setSourceArgb(cr, colours_.at(slot, monthCellBackground(scheme, day, inMonth, moduleColour)));
    cr->fill_preserve();
    const Argb border = colours_.at(
        slot + 1, isSameDay(day, selected) ? moduleColour : color::withAlpha(moduleColour, 0));
    // Tests the colour that came back, not the selection, so a cell that has just lost the
    // selection keeps its border for as long as colours_ returns a visible one.
    if ((border >> 24) != 0) {
      setSourceArgb(cr, border);
      cr->set_line_width(1);
      cr->stroke_preserve();
    }
    // The path has survived fill_preserve() and stroke_preserve() and now becomes the clip, so a
    // number or chip too large for the cell is cut at its rounded edge. The save() and restore()
    // around the cell keep the clip from reaching the next one.
    cr->clip();

    // The day number, in a pill of the module colour on today.
    const bool isToday = isSameDay(day, today);
    const std::string number = std::to_string(day.day());
    TextStyle numberStyle{m.fontSize, isToday ? 700 : 500,
                          inMonth ? scheme.onSurface : hintColour(scheme)};
    const double numberY = y + m.numberTop;
    double numberHeight;
    if (isToday) {
      numberStyle.color = isDarkColour(moduleColour) ? 0xFFFFFFFF : 0xFF000000;
      // The text is measured before it is drawn, because the pill lies beneath it and takes its
      // size from it: text of 14 by 17 pixels gets a pill of 26 by 19 and starts 6 pixels in and 1
      // down.
      auto layout = textLayout(*this, number, numberStyle, w, &texts_);
      int tw = 0, th = 0;
      layout->get_pixel_size(tw, th);
      roundedRect(cr, x + 4, numberY, tw + 12, th + 2, 4);
      setSourceArgb(cr, moduleColour);
      cr->fill();
      drawText(cr, *this, number, numberStyle, x + 10, numberY + 1, w, &texts_);
      numberHeight = th + 2;
    } else {
      numberHeight = drawText(cr, *this, number, numberStyle, x + 4, numberY, w - 8, &texts_);
    }

    const double bodyTop = numberY + numberHeight + m.numberBottom;
    const auto& events = dayEvents_[i];
    // The height passed is what remains below the number, which can be negative in a very low
    // cell. The loop indexes events by fit.lines, so the fit must not return more lines than there
    // are events.
    const MonthChipFit fit = fitMonthChips(static_cast<int>(events.size()), y + h - bodyTop, t_);
    double chipY = bodyTop;
    for (std::size_t c = 0; c < fit.lines.size(); ++c) {
      const double chipHeight = fit.chipHeight(c);
      const double chipX = x + 2;
      const double chipWidth = std::max(1.0, w - 4);
      roundedRect(cr, chipX, chipY, chipWidth, chipHeight, 3);
      setSourceArgb(cr, eventBackgroundColor(context_.events, *events[c]));
      cr->fill();
      // Otherwise the chip remains a plain coloured bar. It is recorded below all the same, so it
      // can still be clicked and reached by keyboard.
      if (m.wrap && m.textAlpha > 0) {
        cr->save();
        cr->rectangle(chipX, chipY, chipWidth, chipHeight);
        cr->clip();
        TextStyle chipStyle{10, 500, color::withAlpha(scheme.onSurface, m.textAlpha), fit.lines[c]};
        drawText(cr, *this, events[c]->name, chipStyle, chipX + m.chipPaddingX,
                 chipY + m.chipPaddingY, chipWidth - 2 * m.chipPaddingX, &texts_);
        cr->restore();
      }
      // Only drawn chips are recorded. Events summed up in the "more" text have no rectangle, so a
      // click there falls through to the cell and selects the day.
      chips_.push_back({chipX, chipY, chipWidth, chipHeight, events[c], i});
      chipY += chipHeight + fit.gap;
    }
    if (fit.hidden > 0) {
      drawText(cr, *this, l10n.eventsMoreCount(fit.hidden), {10, 600, scheme.onSurface, 1}, x + 4,
               chipY, w - 8, &texts_);
    }
    cr->restore();
  }
  // A redraw that leaves the chips in place, such as for a colour change, does not discard the
  // accessible items. This form of equal() also reports a difference when the counts differ.
  const bool same = std::equal(before.begin(), before.end(), chips_.begin(), chips_.end(),
                               [](const Chip& a, const Chip& b) {
                                 return a.event == b.event && a.cell == b.cell && a.x == b.x &&
                                        a.y == b.y && a.w == b.w && a.h == b.h;
                               });
  if (!same) a11y_->invalidate();
  // Drawn last and outside the cell clips, so no cell can cover or cut the ring.
  drawFocusRing(cr, *this, *a11y_, scheme);
  return true;
}

// Chips are tested before cells because they lie inside them: a hit opens the event and leaves the
// selected date as it was.
void MonthGrid::tapAt(double x, double y) {
  for (const auto& chip : chips_) {
    if (x >= chip.x && x < chip.x + chip.w && y >= chip.y && y < chip.y + chip.h) {
      if (context_.openEvent) context_.openEvent(chip.event);
      return;
    }
  }
  const int index = cellAt(x, y);
  if (index >= 0) context_.events.setSelectedDate(days_[index]);
}

void MonthGrid::doubleTapAt(double x, double y) {
  for (const auto& chip : chips_) {
    // GTK sends the plain presses ahead of the double press, so tapAt() has already dealt with
    // this chip; going on would also start a new event.
    if (x >= chip.x && x < chip.x + chip.w && y >= chip.y && y < chip.y + chip.h) return;
  }
  const int index = cellAt(x, y);
  if (index < 0 || !context_.openNewEvent) return;
  context_.openNewEvent({days_[index], addDays(days_[index], 1), true});
}

bool MonthGrid::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  grab_focus();
  // Drops an event chosen earlier with Tab. If grab_focus() brought the focus in, the idle
  // callback it queued then finds no focused item and lands on the day this click selects.
  a11y_->clearFocus();
  if (event->type == GDK_2BUTTON_PRESS) {
    doubleTapAt(event->x, event->y);
  } else if (event->type == GDK_BUTTON_PRESS) {
    tapAt(event->x, event->y);
  }
  // Returning true would end the handling here, and MonthView's drag gesture, which runs in the
  // later bubble phase, would not see the press.
  return false;
}

bool MonthGrid::on_key_press_event(GdkEventKey* event) {
  int step = 0;
  switch (event->keyval) {
    case GDK_KEY_Left:
      step = -1;
      break;
    case GDK_KEY_Right:
      step = 1;
      break;
    case GDK_KEY_Up:
      step = -7;
      break;
    case GDK_KEY_Down:
      step = 7;
      break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      return a11y_->activateFocused() || Gtk::DrawingArea::on_key_press_event(event);
    default:
      return Gtk::DrawingArea::on_key_press_event(event);
  }
  // Steps count days, not cells, so Right on 31 May selects 1 June, and Up or Down moves one row.
  context_.events.setSelectedDate(addDays(context_.events.selectedDate(), step));
  // The day the arrows chose has the focus: a screen reader names it, Return opens it.
  focusSelectedDay();
  return true;
}

MonthView::MonthView(EventsViewContext context) : context_(context), grid_(context) {
  get_style_context()->add_class("events-month-view");
  weekdays_.set_homogeneous(true);
  for (int i = 0; i < 7; ++i) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->get_style_context()->add_class("events-weekday");
    weekdayLabels_.push_back(label);
    weekdays_.pack_start(*label, true, true);
  }
  relabel(weekdays_, context_.catalog, [this](const AppLocalizations&) {
    const auto dates = weekdayHeaderDates();
    for (int i = 0; i < 7; ++i) {
      weekdayLabels_[i]->set_text(formatDateSkeleton(dates[i], "E", context_.catalog.language()));
    }
  });
  // The coordinates given to put() have no effect, as on_size_allocate() places the children
  // itself.
  put(weekdays_, 0, 0);
  put(grid_, 0, 0);

  ellipsizeEnd(dayTitle_);
  dayTitle_.set_margin_start(4);
  dayTitle_.set_margin_end(4);
  dayTitle_.set_margin_top(10);
  dayTitle_.set_margin_bottom(6);
  dayTitle_.get_style_context()->add_class("events-day-title");
  dayListBox_.pack_start(dayTitle_, false, false);
  dayListBox_.pack_start(dayDivider_, false, false);
  dayList_.set_margin_top(4);
  dayList_.set_margin_bottom(16);
  dayList_.set_selection_mode(Gtk::SELECTION_NONE);
  dayList_.set_activate_on_single_click(true);
  dayList_.setRowName([this](const std::string& key) {
    auto found = rowNames_.find(key);
    return found == rowNames_.end() ? std::string() : found->second;
  });
  // A row knows only its key, so the event is looked up again among the selected day's events; one
  // removed since the list was filled opens nothing.
  dayList_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const std::string id = dayList_.keyOf(*row);
    for (const auto& event : context_.events.eventsForDay(context_.events.selectedDate())) {
      if (event->id == id && context_.openEvent) context_.openEvent(event);
    }
  });
  auto* listColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  listColumn->pack_start(dayList_, false, false);
  dayEmpty_.get_style_context()->add_class("events-day-empty");
  bindText(dayEmpty_, context_.catalog, &AppLocalizations::eventsDayEmpty);
  listColumn->pack_start(dayEmpty_, true, true);
  dayScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  dayScroll_.add(*listColumn);
  dayListBox_.pack_start(dayScroll_, true, true);
  put(dayListBox_, 0, 0);
  // Child visibility is independent of show_all(), so the list stays unmapped until
  // on_size_allocate() finds a compaction above 0.
  dayListBox_.set_child_visible(false);

  grid_.signal_scroll_event().connect(sigc::mem_fun(*this, &MonthView::onScroll), false);
  // The false connects ahead of the default handler; otherwise the scrolled window could consume
  // the event before onScroll() decides whether it belongs to the pull.
  dayScroll_.signal_scroll_event().connect(sigc::mem_fun(*this, &MonthView::onScroll), false);
  drag_ = Gtk::GestureDrag::create(grid_);
  drag_->signal_drag_begin().connect([this](double, double) { beginPull(); });
  drag_->signal_drag_update().connect([this](double, double dy) {
    // Less than 4 pixels of vertical travel still counts as a click. Once a pull has begun the
    // limit no longer applies, so the grid follows the pointer back to its start.
    if (std::abs(dy) < 4 && !pulling_) return;
    pulling_ = true;
    // pullBy() expects a positive distance toward the other state. Dragging up by 30 gives dy =
    // -30, hence 30 from the full month; from the compact state it stays -30, which pullBy()
    // treats as 0.
    pullBy(compaction_.compact ? dy : -dy);
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (pulling_) releasePull();
  });

  context_.events.addListener(sigc::mem_fun(*this, &MonthView::refreshDayList));
  relabel(dayListBox_, context_.catalog, [this](const AppLocalizations&) { refreshDayList(); });
  show_all();
  dayListBox_.set_child_visible(false);
}

// Has to precede pullBy(): a settle animation still running would keep overwriting
// compaction_.value.
void MonthView::beginPull() {
  settle_.stop();
  pulling_ = false;
  compaction_.begin();
}

// The distance is the total since beginPull(), not an increment, which is why onScroll() adds up
// its steps first.
void MonthView::pullBy(double distance) {
  compaction_.follow(std::max(0.0, distance));
  applyCompaction(compaction_.value);
}

void MonthView::releasePull() {
  pulling_ = false;
  scrollPull_ = 0;
  pause_.disconnect();
  // Read before settle(), so the animation starts from the position on screen. From 0.4 to a
  // target of 1, half the progress gives 0.7.
  const double from = compaction_.value;
  const double target = compaction_.settle();
  settle_.setValue(0);
  settle_.forward(*this, [this, from, target](double p) {
    compaction_.value = from + (target - from) * p;
    applyCompaction(compaction_.value);
  });
}

bool MonthView::onScroll(GdkEventScroll* event) {
  double dy = 0;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    // Smooth steps are small and add up: a total delta of 5 gives the 50 that a single wheel notch
    // counts.
    dy = event->delta_y * 10;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    dy = kWheelNotch;
  } else if (event->direction == GDK_SCROLL_UP) {
    dy = -kWheelNotch;
  } else {
    return false;
  }
  // The day list scrolls by itself until it reaches its top.
  const bool overList = event->window != grid_.get_window()->gobj();
  if (overList &&
      (!compaction_.compact || dy > 0 ||
       dayScroll_.get_vadjustment()->get_value() > dayScroll_.get_vadjustment()->get_lower())) {
    return false;
  }
  // Zero stands for no scroll pull under way; releasePull() puts it back, so the next scroll
  // begins a new one.
  if (scrollPull_ == 0) beginPull();
  scrollPull_ += compaction_.compact ? -dy : dy;
  pullBy(scrollPull_);
  pause_.disconnect();
  // A touchpad reports when the fingers lift, and the pull is released at once. A wheel reports no
  // end, so 250 ms without another scroll counts as one, and each event restarts that wait.
  if (event->direction == GDK_SCROLL_SMOOTH && event->is_stop) {
    releasePull();
  } else {
    pause_ =
        Glib::signal_timeout().connect(sigc::mem_fun(*this, &MonthView::settleAfterPause), 250);
  }
  return true;
}

bool MonthView::settleAfterPause() {
  releasePull();
  return false;
}

// The layout reads compaction_.value, not t, so callers must store the value first. Without
// queue_resize() the grid would change its drawing but keep its height.
void MonthView::applyCompaction(double t) {
  grid_.setCompaction(t);
  dayListBox_.set_opacity(curves::easeIn(std::clamp(t, 0.0, 1.0)));
  queue_resize();
}

void MonthView::refreshDayList() {
  const DateTime date = context_.events.selectedDate();
  dayTitle_.set_text(formatDateSkeleton(date, "yMMMMEEEEd", context_.catalog.language()));
  const auto events = context_.events.eventsForDay(date);
  std::vector<std::string> keys;
  for (const auto& event : events) keys.push_back(event->id);
  const std::string language = context_.catalog.language();
  const auto& l10n = context_.catalog.l10n();
  auto fill = [&](Gtk::Widget& widget, const std::string& key) {
    auto& row = static_cast<Gtk::Box&>(widget);
    // The casts below rely on the child order set up by the row builder further down: time, bar,
    // then a box with name and summary. A change there must be made here too.
    auto children = row.get_children();
    auto* time = static_cast<Gtk::Label*>(children[0]);
    auto* bar = static_cast<AccentBar*>(children[1]);
    auto* texts = static_cast<Gtk::Box*>(children[2]);
    auto lines = texts->get_children();
    auto* name = static_cast<Gtk::Label*>(lines[0]);
    auto* summary = static_cast<Gtk::Label*>(lines[1]);
    auto found = std::find_if(events.begin(), events.end(),
                              [&](const StoredEvent& e) { return e->id == key; });
    if (found == events.end()) return;
    const EventItem& event = **found;
    const DateTime midnight = dayOf(date);
    // An event that began on an earlier day is listed at this day's midnight: one running since
    // 22:00 yesterday does not show 22:00.
    time->set_text(event.isAllDay ? l10n.eventsAllDay()
                                  : formatDateSkeleton(
                                        event.startAt.isBefore(midnight) ? midnight : event.startAt,
                                        "Hm", language));
    bar->setColour(eventAccentColor(context_.events, event));
    name->set_text(event.name);
    summary->set_text(event.summary);
    // A summary made up only of blanks would leave an empty second line.
    summary->set_visible(event.summary.find_first_not_of(" \t\r\n") != std::string::npos);
    rowNames_[key] = event.name + ", " + time->get_text();
  };
  // Cleared before update(), since fill writes the names during that call. This drops the names of
  // events no longer listed.
  rowNames_.clear();
  dayList_.update(
      keys,
      [](const std::string&) -> Gtk::Widget* {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
        row->set_margin_start(4);
        row->set_margin_end(4);
        row->set_margin_top(7);
        row->set_margin_bottom(7);
        auto* time = Gtk::make_managed<Gtk::Label>();
        time->set_size_request(58, -1);
        time->set_xalign(0);
        time->get_style_context()->add_class("events-day-time");
        auto* bar = Gtk::make_managed<AccentBar>();
        bar->set_size_request(3, -1);
        bar->set_margin_end(8);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        auto* name = ellipsizedLabel("");
        name->get_style_context()->add_class("events-day-name");
        auto* summary = ellipsizedLabel("");
        summary->get_style_context()->add_class("events-day-summary");
        texts->pack_start(*name, false, false);
        texts->pack_start(*summary, false, false);
        row->pack_start(*time, false, false);
        row->pack_start(*bar, false, false);
        row->pack_start(*texts, true, true);
        row->show_all();
        return row;
      },
      fill);
  dayEmpty_.set_visible(keys.empty());
}

// Asks for the weekday row alone; grid and list share whatever height the parent grants beyond it.
void MonthView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(kWeekdayRowHeight);
}

void MonthView::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void MonthView::on_size_allocate(Gtk::Allocation& allocation) {
  // Gtk::Fixed's own handler is not called, because it would put the children at their put()
  // positions in their preferred sizes.
  set_allocation(allocation);
  const int width = allocation.get_width();
  const double available = allocation.get_height() - kWeekdayRowHeight;
  const bool shown = width > 0 && available > 0;
  // Changing child visibility queues a resize: only when it changes, or every layout asks for
  // another.
  auto showChild = [](Gtk::Widget& child, bool visible) {
    if (child.get_child_visible() != visible) child.set_child_visible(visible);
  };
  showChild(weekdays_, shown);
  showChild(grid_, shown);
  const double t = compaction_.value;
  showChild(dayListBox_, shown && t > 0);
  if (!shown) return;
  auto place = [&](Gtk::Widget& child, double y, double height) {
    int minimum = 0, natural = 0;
    // GTK expects a widget to be measured before it is allocated and warns otherwise; the results
    // are not used.
    child.get_preferred_width(minimum, natural);
    child.get_preferred_height_for_width(width, minimum, natural);
    // Gtk::Fixed has no window of its own by default, so child positions include the view's own
    // offset.
    Gtk::Allocation box(allocation.get_x(), allocation.get_y() + static_cast<int>(y), width,
                        std::max(1, static_cast<int>(std::lround(height))));
    child.size_allocate(box);
  };
  // Goes from the full height to half of it: with 600 pixels available, t = 0 gives 600, t = 0.5
  // gives 450 and t = 1 gives 300. The list receives the rest.
  const double gridHeight = available + (available / 2 - available) * t;
  place(weekdays_, 0, kWeekdayRowHeight);
  place(grid_, kWeekdayRowHeight, gridHeight);
  if (t > 0) place(dayListBox_, kWeekdayRowHeight + gridHeight, available - gridHeight);
}

}  // namespace quorvel::ui
