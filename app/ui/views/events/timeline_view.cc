/*
 * Draws the day and week timeline and handles its input. refresh() turns provider data into
 * per-day lists and slots, relayout() fits the geometry and the scroll range, and on_draw(), the
 * hit tests and the accessibility items work from that result. Layout and hit tests use content
 * coordinates, while pointer events and accessibility boxes use the visible area, so the scroll
 * value is added or taken away between them. A dropped task goes through dropTask() into a
 * coroutine that can outlive the view. TimelineView lays the task strip over the band above the
 * headers.
 */
#include "app/ui/views/events/timeline_view.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/events/task_block_actions.h"

namespace quorvel::ui {
namespace {

// Empty pixels below the last hour, counted into the scroll range by contentHeight().
constexpr double kSpaceAfter = 92;
constexpr double kChipRow = 22;  // an all-day chip and the 4 px under it
// The "more" line takes the third row, in step with kTimelineMaxAllDayRows. Five all-day events
// give two chips and a line for 3 more, and even three events show two chips and a line for 1
// more.
constexpr int kHeaderChips = 2;

Argb divider(const ColorScheme& scheme, double alpha) {
  return color::withAlpha(scheme.outlineVariant, alpha);
}

// Takes the undo by value, so the coroutine owns it while it waits, and drops the bool result that
// spawn() has no use for here.
Task<void> runUndo(TaskBlockUndo undo) { co_await undoTaskBlock(std::move(undo)); }

// The drop's create, link and due date, then the announcement with an undo that keeps working
// after the timeline has gone.
Task<void> dropTaskBlock(TaskBlockServices services, AliveToken::Watch screen, DateTime start,
                         TaskRecord task) {
  // Filled before the first wait because scheduleTaskBlock() moves the due date; read later,
  // dueDate would already be the new start. The event stays null until it is known.
  TaskBlockUndo held{nullptr,           &services.events,   &services.tasks, services.links,
                     &services.catalog, services.snackBars, task->dueDate,   task->id};
  StoredEvent event = co_await scheduleTaskBlock(services, screen, start, task);
  // No event means the create failed, and its message has been shown. A screen that went away
  // during the wait gets no announcement.
  if (!event || !screen) co_return;
  SnackBarManager* host = services.snackBars ? services.snackBars() : nullptr;
  if (host == nullptr) co_return;
  held.event = event;
  // The lambda holds its own copy of the undo, since this coroutine has ended by the time the
  // button is pressed. The providers in it are plain pointers and must outlive the snack bar.
  announceTaskBlock(
      *host, services.catalog.l10n(), [held] { spawn(runUndo(held), "task block undo"); }, *task);
}

}  // namespace

TimelineCanvas::TimelineCanvas(EventsViewContext context, EventViewMode mode,
                               Glib::RefPtr<Gtk::Adjustment> scroll)
    : Glib::ObjectBase("QuorvelTimelineCanvas"),
      context_(std::move(context)),
      mode_(mode),
      scroll_(std::move(scroll)) {
  // Attached before the listeners are set up, because refresh() and the scroll handler use a11y_
  // without a null test.
  a11y_ = &DrawnAccessible::attach(Gtk::Widget::gobj(), [this] { return itemsForAccessibility(); });
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK);
  scroll_->signal_value_changed().connect([this] {
    a11y_->invalidate();
    queue_draw();
  });
  context_.events.addListener(sigc::mem_fun(*this, &TimelineCanvas::refresh));
  // Blocks show the state of their linked task.
  if (context_.tasks) {
    context_.tasks->addListener(sigc::mem_fun(*this, &TimelineCanvas::refresh));
    // With no default behaviour from GTK, the drag handlers below must answer the motion, fetch
    // the data and finish the drop themselves. Without a tasks provider the canvas is no drop
    // target at all.
    drag_dest_set({Gtk::TargetEntry(kTaskDragTarget, Gtk::TARGET_SAME_APP)}, Gtk::DestDefaults(0),
                  Gdk::ACTION_COPY | Gdk::ACTION_MOVE);
  }
  if (context_.links) {
    context_.links->addListener(sigc::mem_fun(*this, &TimelineCanvas::refresh));
  }
  // Texts and dates are drawn in the language of the catalog.
  relabel(*this, context_.catalog, [this](const AppLocalizations&) { refresh(); });
}

// Rebuilds everything derived from the providers. The order matters: the days come first, then the
// data per day, then the header height and relayout(), which reads dayData_.
void TimelineCanvas::refresh() {
  const DateTime active = context_.events.activeDate();
  days_.clear();
  if (mode_ == EventViewMode::week) {
    const DateTime monday = startOfWeek(active);
    for (int i = 0; i < 7; ++i) days_.push_back(addDays(monday, i));
  } else {
    days_.push_back(dayOf(active));
  }
  dayData_.clear();
  blockTasks_.clear();
  int allDayRows = 0;
  for (const auto& date : days_) {
    Day day{date, {}, {}, {}, {}};
    for (const auto& event : context_.events.eventsForDay(date)) {
      if (event->isAllDay) {
        day.allDay.push_back(event);
        // All-day events skip the lists below. timed and intervals have to grow together, because
        // blocksOf() pairs them by index.
        continue;
      }
      const DayMinutes minutes = minutesOnDay(event->startAt, event->endAt, date);
      day.timed.push_back(event);
      if (context_.tasks && context_.links) {
        if (auto task = taskBlockedBy(*context_.tasks, context_.links, event->id)) {
          // An event that spans several shown days comes by once for each of them; emplace() keeps
          // the first entry.
          blockTasks_.emplace(event->id, std::move(task));
        }
      }
      day.intervals.push_back(TimelineInterval::drawn(event->id, minutes.start, minutes.end));
    }
    day.slots = layoutTimelineSlots(day.intervals);
    // The day with the most all-day events sets one header height for the whole row, capped at
    // three rows: 56 + 3 * 22 = 122 px.
    allDayRows =
        std::max(allDayRows, std::min(static_cast<int>(day.allDay.size()), kTimelineMaxAllDayRows));
    dayData_.push_back(std::move(day));
  }
  headerHeight_ = 56 + allDayRows * kChipRow;
  setAccessible(
      *this, ATK_ROLE_TABLE,
      selectionLabel(context_.catalog.l10n(), context_.catalog.language(), mode_, active));
  relayout();
  a11y_->invalidate();
  queue_draw();
}

std::vector<DrawnItem> TimelineCanvas::itemsForAccessibility() const {
  std::vector<DrawnItem> items;
  // The activation callbacks run later and change state, which this const method itself does not.
  auto* self = const_cast<TimelineCanvas*>(this);
  const double offset = scroll_->get_value();
  const std::string& language = context_.catalog.language();
  auto box = [offset](double x, double y, double w, double h) {
    // The origin is rounded down and the size up, to whole pixels. Taking off the scroll value
    // turns content coordinates into visible ones.
    return GdkRectangle{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y - offset)),
                        static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
  };
  const double cw = columnWidth();
  // Runs on across the days without a reset. This works because on_draw() records the header chips
  // in day order; before the first drawing there are none.
  std::size_t chip = 0;
  for (std::size_t i = 0; i < days_.size(); ++i) {
    const DateTime day = days_[i];
    items.push_back({"head:" + std::to_string(i), formatDateSkeleton(day, "yMMMMEEEEd", language),
                     ATK_ROLE_TABLE_COLUMN_HEADER,
                     box(kTimelineHourColumnWidth + i * cw, top_, cw, headerHeight_),
                     [self, day] { self->context_.events.setSelectedDate(day); }, false});
    for (; chip < headerHits_.size() && headerHits_[chip].day == i; ++chip) {
      const Hit& c = headerHits_[chip];
      items.push_back(eventItem(context_, "allday:" + std::to_string(i) + ":" + c.event->id,
                                c.event, c.x, c.y - offset, c.w, c.h));
    }
  }
  for (std::size_t i = 0; i < days_.size(); ++i) {
    for (const Hit& block : blocksOf(i)) {
      DrawnItem item = eventItem(context_, "block:" + std::to_string(i) + ":" + block.event->id,
                                 block.event, block.x, block.y - offset, block.w, block.h);
      // A task block opens its task, as a tap does.
      item.activate = [self, event = block.event] { self->activateBlock(event); };
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Taps and keyboard activation both end here. Without a linked task, or without a handler for
// opening one, the event itself is opened.
void TimelineCanvas::activateBlock(const StoredEvent& event) {
  // A task block opens its task.
  if (auto task = blockTask(event->id); task && context_.openTask) {
    context_.openTask(task->id);
  } else if (context_.openEvent) {
    context_.openEvent(event);
  }
}

bool TimelineCanvas::on_focus(Gtk::DirectionType direction) {
  const bool kept = a11y_->focus(static_cast<GtkDirectionType>(direction));
  // The focused block is scrolled into view.
  if (const DrawnItem* item = a11y_->focusedItem()) {
    const double height = get_allocated_height();
    // The item box is relative to the visible area, so a negative top means the block begins above
    // it.
    const double top = item->box.y;
    const double bottom = top + item->box.height;
    double value = scroll_->get_value();
    if (top < 0) {
      // Leaves 8 px of air above: a top of -30 moves the value by -38.
      value += top - 8;
    } else if (bottom > height) {
      // In a view 600 high, a block from 500 to 650 scrolls by 58. The smaller of the two
      // distances wins, so a block taller than the view stops with its top at the upper edge.
      value += std::min(top, bottom - height + 8);
    }
    const double limit = std::max(0.0, scroll_->get_upper() - scroll_->get_page_size());
    scroll_->set_value(std::clamp(value, 0.0, limit));
  }
  return kept;
}

bool TimelineCanvas::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      // When no item takes the key, it goes on to the base class.
      if (a11y_->activateFocused()) return true;
      break;
    default:
      break;
  }
  return Gtk::DrawingArea::on_key_press_event(event);
}

double TimelineCanvas::contentHeight() const {
  return gridTop() + geometry_.dayHeight() + kSpaceAfter;
}

// Counts the all-day rows again from dayData_, since a resize comes here without a refresh(). It
// must run after a change of height, top inset or day data, or drawing and scroll range no longer
// agree.
void TimelineCanvas::relayout() {
  int allDayRows = 0;
  for (const auto& day : dayData_) {
    allDayRows =
        std::max(allDayRows, std::min(static_cast<int>(day.allDay.size()), kTimelineMaxAllDayRows));
  }
  const double height = get_allocated_height();
  geometry_ = timelineGeometry(height, allDayRows);
  const double upper = std::max(contentHeight(), height);
  // The old scroll value is kept but pulled into the new range, for example when the view has
  // grown or the strip's band has gone.
  scroll_->configure(std::clamp(scroll_->get_value(), 0.0, std::max(0.0, upper - height)), 0, upper,
                     40, height * 0.9, height);
}

void TimelineCanvas::on_size_allocate(Gtk::Allocation& allocation) {
  // The base class goes first, so that relayout() reads the new allocated height.
  Gtk::DrawingArea::on_size_allocate(allocation);
  relayout();
  a11y_->invalidate();
}

double TimelineCanvas::columnWidth() const {
  // Both lower bounds matter to dayAt(), which divides by this width: there may be no days yet,
  // and the widget may be narrower than the hour column.
  return std::max(1.0, (get_allocated_width() - kTimelineHourColumnWidth) /
                           std::max<std::size_t>(1, days_.size()));
}

int TimelineCanvas::dayAt(double x) const {
  // Gives -1 for the hour column and for positions right of the last day; callers test for it
  // before they index days_.
  if (x < kTimelineHourColumnWidth) return -1;
  const int index = static_cast<int>((x - kTimelineHourColumnWidth) / columnWidth());
  return index < static_cast<int>(days_.size()) ? index : -1;
}

// Positions are in content coordinates, in the order of day.timed, which is also the drawing
// order. They are computed anew on each call, so a tap matches the current geometry.
std::vector<TimelineCanvas::Hit> TimelineCanvas::blocksOf(std::size_t dayIndex) const {
  std::vector<Hit> hits;
  if (dayIndex >= dayData_.size()) return hits;
  const Day& day = dayData_[dayIndex];
  const double width = columnWidth();
  const double left = kTimelineHourColumnWidth + dayIndex * width;
  for (std::size_t i = 0; i < day.timed.size(); ++i) {
    const auto found = day.slots.find(day.intervals[i].id);
    // An interval without a slot gets the full column width.
    const TimelineSlot slot = found == day.slots.end() ? TimelineSlot{} : found->second;
    const BlockBox box = timelineBlockBox(day.intervals[i], slot, width, geometry_.dayHeight());
    hits.push_back({left + box.left, gridTop() + box.top, box.width, box.height, day.timed[i]});
  }
  return hits;
}

bool TimelineCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Kept so that the end of this method can tell whether the chips moved.
  const std::vector<Hit> before = std::move(headerHits_);
  headerHits_.clear();
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double offset = scroll_->get_value();
  const ColorScheme& scheme = currentScheme();
  const double cw = columnWidth();
  cr->save();
  cr->translate(0, -offset);

  // Headers (laid out also when scrolled away: their chips stay reachable).
  cr->save();
  cr->translate(0, top_);
  for (std::size_t i = 0; i < days_.size(); ++i) {
    drawHeader(cr, i, kTimelineHourColumnWidth + i * cw, cw);
  }
  cr->restore();
  // drawHeader() records its chips relative to the header's top; this shift makes them content
  // coordinates, as tapAt() expects.
  for (Hit& hit : headerHits_) hit.y += top_;

  // The hour column: labels at the top right of each row.
  const double hour = geometry_.hourHeight();
  const double top = offset;
  const double bottom = offset + height;
  const std::optional<bool> clock24 = desktopClockIs24Hour();
  for (int h = 0; h < 24; ++h) {
    const double y = gridTop() + h * hour;
    // Rows fully outside the visible part are skipped, which saves laying out their text.
    if (y + hour < top || y > bottom) continue;
    const std::string label = hourLabel(h, context_.catalog.language(), clock24);
    auto layout = textLayout(*this, label, {11, 500, scheme.onSurfaceVariant}, 200, &texts_);
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    setSourceArgb(cr, scheme.onSurfaceVariant);
    cr->move_to(std::max(0.0, kTimelineHourColumnWidth - 8 - tw), y);
    layout->show_in_cairo_context(cr);
  }

  for (std::size_t i = 0; i < days_.size(); ++i) {
    drawColumn(cr, i, kTimelineHourColumnWidth + i * cw, cw, top, bottom);
  }
  cr->restore();
  static_cast<void>(width);
  // The accessibility items take their chip positions from headerHits_, so they are rebuilt just
  // when this drawing changed them.
  const bool same = std::equal(before.begin(), before.end(), headerHits_.begin(), headerHits_.end(),
                               [](const Hit& a, const Hit& b) {
                                 return a.event == b.event && a.x == b.x && a.y == b.y &&
                                        a.w == b.w && a.h == b.h;
                               });
  if (!same) a11y_->invalidate();
  // Comes after restore() because item boxes are already relative to the visible area; under the
  // translation the ring would be shifted twice.
  drawFocusRing(cr, *this, *a11y_, scheme);
  return true;
}

void TimelineCanvas::drawHeader(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index,
                                double x, double w) {
  const ColorScheme& scheme = currentScheme();
  const Day& day = dayData_[index];
  const bool selected = isSameDay(day.date, context_.events.selectedDate());
  const bool today = isSameDay(day.date, DateTime::now());
  const std::string& language = context_.catalog.language();

  cr->rectangle(x, 0, w, headerHeight_);
  // Two colour slots per column: column 3 uses 6 for its background and 7 for its lines.
  const int slot = static_cast<int>(index) * 2;
  setSourceArgb(
      cr, colours_.at(slot, selected ? color::withAlpha(scheme.primaryContainer, 0.28)
                                     : color::withAlpha(scheme.surfaceContainerHighest, 0.26)));
  cr->fill();
  setSourceArgb(cr, colours_.at(slot + 1, selected ? scheme.primary : divider(scheme, 0.4)));
  cr->set_line_width(1);
  cr->move_to(x + w - 0.5, 0);
  cr->line_to(x + w - 0.5, headerHeight_ - 0.5);
  cr->line_to(x, headerHeight_ - 0.5);
  cr->stroke();

  const double inner = std::max(1.0, w - 12);
  double y = 8;
  y += drawText(cr, *this, formatDateSkeleton(day.date, "EEEE", language),
                {14, 700, today ? scheme.primary : scheme.onSurface, 1}, x + 6, y, inner, &texts_);
  y += drawText(cr, *this, formatDateSkeleton(day.date, "MMMd", language),
                {12, 500, scheme.onSurfaceVariant, 1}, x + 6, y, inner, &texts_);
  y += 6;
  const int shown = std::min<int>(kHeaderChips, static_cast<int>(day.allDay.size()));
  for (int c = 0; c < shown; ++c) {
    const EventItem& event = *day.allDay[c];
    const double chipHeight = kChipRow - 4;
    roundedRect(cr, x + 6, y, inner, chipHeight, 6);
    setSourceArgb(cr, eventBackgroundColor(context_.events, event));
    cr->fill();
    cr->rectangle(x + 6, y, 3, chipHeight);
    setSourceArgb(cr, eventAccentColor(context_.events, event));
    cr->fill();
    drawText(cr, *this, event.name, {11, 600, scheme.onSurface, 1}, x + 12, y + 2, inner - 12,
             &texts_);
    // A chip must be recorded here to be clickable. Events behind the "more" line have no entry,
    // so a tap there selects the day.
    headerHits_.push_back({x + 6, y, inner, chipHeight, day.allDay[c], index});
    y += kChipRow;
  }
  if (static_cast<int>(day.allDay.size()) > shown) {
    drawText(cr, *this,
             context_.catalog.l10n().eventsMoreCount(static_cast<int>(day.allDay.size()) - shown),
             {11, 600, scheme.onSurface, 1}, x + 6, y, inner, &texts_);
  }
}

void TimelineCanvas::drawColumn(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index,
                                double x, double w, double top, double bottom) {
  const ColorScheme& scheme = currentScheme();
  const Day& day = dayData_[index];
  const double hour = geometry_.hourHeight();
  const DateTime now = DateTime::now();
  const bool today = isSameDay(day.date, now);
  // Marks the column under a dragged task; on_drag_motion() sets the index and -1 clears it.
  if (dragOverDay_ == static_cast<int>(index)) {
    cr->rectangle(x, gridTop(), w, geometry_.dayHeight());
    setSourceArgb(cr, color::withAlpha(scheme.primary, 0.06));
    cr->fill();
  }
  cr->set_line_width(1);
  for (int h = 0; h < 24; ++h) {
    const double y = gridTop() + h * hour;
    if (y + hour < top || y > bottom) continue;
    // On today's column, the line at the top of the current hour stands out.
    setSourceArgb(cr, today && now.hour() == h ? color::withAlpha(scheme.primary, 0.6)
                                               : divider(scheme, 0.32));
    cr->move_to(x, y + 0.5);
    cr->line_to(x + w, y + 0.5);
    cr->stroke();
    setSourceArgb(cr, divider(scheme, 0.24));
    cr->move_to(x + w - 0.5, y);
    cr->line_to(x + w - 0.5, y + hour);
    cr->stroke();
    // Row lines sit at the top of their hour, so the last row also needs one at its bottom.
    if (h == 23) {
      cr->move_to(x, y + hour - 0.5);
      cr->line_to(x + w, y + hour - 0.5);
      cr->stroke();
    }
  }
  for (const Hit& block : blocksOf(index)) {
    if (block.y + block.h < top || block.y > bottom) continue;
    const EventItem& event = *block.event;
    cr->save();
    roundedRect(cr, block.x, block.y, block.w, block.h, 3);
    setSourceArgb(cr, eventBackgroundColor(context_.events, event));
    cr->fill_preserve();
    // Text is cut at the rounded outline. The clip lasts until restore(), so an early way out of
    // this loop has to restore first.
    cr->clip();
    // A sliver of a crowded hour has no room for a readable name.
    if (block.w < 16 || block.h < 8) {
      cr->restore();
      continue;
    }
    double nameLeft = block.x + 4;
    double innerWidth = std::max(1.0, block.w - 8);
    bool struck = false;
    if (const auto found = blockTasks_.find(event.id); found != blockTasks_.end()) {
      struck = found->second->completed;
      TextStyle icon{11, 400, struck ? scheme.primary : scheme.onSurfaceVariant, 1};
      icon.icon = true;
      drawText(cr, *this, iconGlyph(struck ? "check_circle" : "checklist"), icon, nameLeft,
               block.y + 2, 14, &texts_);
      nameLeft += 14;
      // The icon takes 14 px from the name's line; the summary below starts at the left edge again
      // and gets the full width back.
      innerWidth = std::max(1.0, innerWidth - 14);
    }
    TextStyle nameStyle{10, 600, scheme.onSurface, 1};
    nameStyle.strike = struck;
    const double nameHeight =
        drawText(cr, *this, event.name, nameStyle, nameLeft, block.y + 2, innerWidth, &texts_);
    innerWidth = std::max(1.0, block.w - 8);
    const bool hasSummary = event.summary.find_first_not_of(" \t\r\n") != std::string::npos;
    // A summary of nothing but blanks counts as none, and one is drawn just when more than 8 px
    // remain under the name.
    if (hasSummary && block.h > nameHeight + 8) {
      drawText(cr, *this, event.summary, {10, 400, scheme.onSurface, 2}, block.x + 4,
               block.y + 2 + nameHeight, innerWidth, &texts_);
    }
    cr->restore();
  }
}

// Takes x as it is on the widget and y in content coordinates. Chips come first, then blocks; what
// is left over inside a day column selects that day.
void TimelineCanvas::tapAt(double x, double y) {
  for (const Hit& chip : headerHits_) {
    if (x >= chip.x && x < chip.x + chip.w && y >= chip.y && y < chip.y + chip.h) {
      if (context_.openEvent) context_.openEvent(chip.event);
      return;
    }
  }
  const int index = dayAt(x);
  if (index < 0) return;
  if (y >= gridTop()) {
    // The later blocks lie on top.
    const auto blocks = blocksOf(index);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) {
        activateBlock(it->event);
        return;
      }
    }
  }
  context_.events.setSelectedDate(days_[index]);
}

// GDK has already sent the ordinary presses of the double click, so tapAt() has run before this. A
// position on a block opens no new event, nor does one in the space below the grid.
void TimelineCanvas::doubleTapAt(double x, double y) {
  const int index = dayAt(x);
  const double gridY = y - gridTop();
  if (index < 0 || gridY < 0 || gridY >= geometry_.dayHeight() || !context_.openNewEvent) return;
  for (const Hit& block : blocksOf(index)) {
    if (x >= block.x && x < block.x + block.w && y >= block.y && y < block.y + block.h) return;
  }
  // With hours 40 px high, a position 130 px down falls in row 3 and proposes 03:00 to 04:00. In
  // row 23 the end is hour 24, which DateTime::local() has to carry into the next day.
  const int hourOfRow = std::clamp(static_cast<int>(gridY / geometry_.hourHeight()), 0, 23);
  const auto f = days_[index].fields();
  context_.openNewEvent({DateTime::local(f.year, f.month, f.day, hourOfRow),
                         DateTime::local(f.year, f.month, f.day, hourOfRow + 1), false});
}

bool TimelineCanvas::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  grab_focus();
  // A click takes the highlight off the item that was reached by keyboard.
  a11y_->clearFocus();
  const double y = event->y + scroll_->get_value();
  if (event->type == GDK_2BUTTON_PRESS) {
    doubleTapAt(event->x, y);
  } else if (event->type == GDK_BUTTON_PRESS) {
    tapAt(event->x, y);
  }
  return true;
}

void TimelineCanvas::setTopInset(double inset) {
  // TimelineView sets the inset on each allocation; stopping at an equal value avoids needless
  // relayouts and redraws.
  if (inset == top_) return;
  top_ = inset;
  relayout();
  a11y_->invalidate();
  queue_draw();
}

bool TimelineCanvas::on_scroll_event(GdkEventScroll* event) { return scrollBy(event); }

bool TimelineCanvas::scrollBy(GdkEventScroll* event) {
  // The step grows more slowly than the view: a page of 1000 px gives 100 px per notch.
  const double step = std::pow(std::max(1.0, scroll_->get_page_size()), 2.0 / 3.0);
  double delta = 0;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    delta = event->delta_y * step;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    delta = step;
  } else if (event->direction == GDK_SCROLL_UP) {
    delta = -step;
  } else {
    // Sideways wheel events are left to the widgets around.
    return false;
  }
  const double limit = std::max(0.0, scroll_->get_upper() - scroll_->get_page_size());
  const double before = scroll_->get_value();
  scroll_->set_value(std::clamp(before + delta, 0.0, limit));
  // At the top, a pull further up belongs to the page around (pull to search).
  return scroll_->get_value() != before || delta > 0;
}

// Null when the event has no linked live task, or when tasks or links are not available.
TaskRecord TimelineCanvas::blockTask(const std::string& eventId) const {
  const auto found = blockTasks_.find(eventId);
  return found == blockTasks_.end() ? nullptr : found->second;
}

bool TimelineCanvas::dropTask(const TaskRecord& task, double x, double y) {
  const int index = dayAt(x);
  const double columnHeight = geometry_.dayHeight();
  if (!task || index < 0 || columnHeight <= 0 || !context_.tasks) return false;
  // 300 px into a day 1200 px high gives 0.25. In the space below the grid the value exceeds 1 and
  // is passed on as it is.
  const double fraction = (y - gridTop()) / columnHeight;
  const DateTime start =
      TaskBlock::startForDrop(days_[index], TaskBlock::lengthFor(*task), fraction);
  // The snack bars of this window, taken now: the undo outlives the timeline.
  AppOverlay* overlay = AppOverlay::of(*this);
  // Without an overlay the host is null: the event is still created, but dropTaskBlock() then
  // announces nothing and offers no undo.
  SnackBarManager* host = overlay ? &overlay->snackBars() : nullptr;
  TaskBlockServices services{context_.events,  *context_.tasks,         context_.links,
                             context_.catalog, [host] { return host; }, context_.createBlockEvent};
  // Returning true means that the drop was accepted, not that the event exists; the create runs on
  // and reports its own failure. The watch tells the coroutine whether the canvas is still there.
  spawn(dropTaskBlock(std::move(services), alive_.watch(), start, task), "task block drop");
  return true;
}

bool TimelineCanvas::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                    guint time) {
  // The strip's band and the headers are no target, so a position above the grid counts as no day.
  const int index = y + scroll_->get_value() >= gridTop() ? dayAt(x) : -1;
  if (index != dragOverDay_) {
    dragOverDay_ = index;
    queue_draw();
  }
  if (index < 0) {
    // An empty action tells the source that a drop here would be refused.
    context->drag_status(static_cast<Gdk::DragAction>(0), time);
    return false;
  }
  context->drag_status(Gdk::ACTION_MOVE, time);
  return true;
}

void TimelineCanvas::on_drag_leave(const Glib::RefPtr<Gdk::DragContext>&, guint) {
  dragOverDay_ = -1;
  queue_draw();
}

bool TimelineCanvas::on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                  guint time) {
  // The data comes later, in on_drag_data_received(), which also finishes the drag; finishing it
  // here would be too early.
  drag_get_data(context, kTaskDragTarget, time);
  return true;
}

void TimelineCanvas::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x,
                                           int y, const Gtk::SelectionData& data, guint,
                                           guint time) {
  dragOverDay_ = -1;
  queue_draw();
  bool dropped = false;
  if (context_.tasks && data.get_length() > 0) {
    const std::string id = data.get_data_as_string();
    for (const auto& task : context_.tasks->allTasks()) {
      // The task is looked up afresh by its id. If it has gone since the drag began, nothing
      // matches and the drag ends as failed.
      if (task->id != id) continue;
      dropped = dropTask(task, x, y + scroll_->get_value());
      break;
    }
  }
  // Reached on each path, since the source waits for an answer. The false says that the source has
  // nothing to delete.
  context->drag_finish(dropped, false, time);
}

TimelineView::TimelineView(EventsViewContext context, EventViewMode mode)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      scroll_(Gtk::Adjustment::create(0, 0, 1)),
      canvas_(context, mode, scroll_),
      scrollbar_(scroll_, Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("events-timeline");
  area_.add(canvas_);
  if (context.tasks) {
    // The strip's constructor already asks for the days, so the canvas has to exist by then.
    strip_ = std::make_unique<TaskBlockStrip>(context, [this] { return canvas_.days(); });
    area_.add_overlay(*strip_);
    // The strip lies over the canvas' top band and moves up with the scrolled content.
    area_.signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& box) {
          // Other children get the overlay's default placement.
          if (child != strip_.get()) return false;
          box = Gdk::Rectangle(
              0, -static_cast<int>(std::lround(scroll_->get_value())), area_.get_allocated_width(),
              std::max(1, static_cast<int>(canvas_.gridTop() - canvas_.headerHeight())));
          return true;
        },
        false);
    // The strip's position depends on the scroll value, which by itself causes no new allocation:
    // scrolled by 50, the strip has to move to y -50.
    scroll_->signal_value_changed().connect([this] { area_.queue_allocate(); });
    // The wheel over the strip scrolls the view (sideways, the strip's own scrollbar).
    strip_->signal_scroll_event().connect(
        [this](GdkEventScroll* event) {
          if (event->direction == GDK_SCROLL_LEFT || event->direction == GDK_SCROLL_RIGHT ||
              (event->direction == GDK_SCROLL_SMOOTH && event->delta_y == 0)) {
            return false;
          }
          return canvas_.scrollBy(event);
        },
        false);
  }
  pack_start(area_, true, true);
  pack_start(scrollbar_, false, false);
  show_all();
}

void TimelineView::on_size_allocate(Gtk::Allocation& allocation) {
  // The band the strip needs at this width, before the canvas lays out below it.
  int inset = 0;
  if (strip_ && strip_->get_visible()) {
    int minimum = 0, natural = 0;
    strip_->get_preferred_width(minimum, natural);
    const int width = std::max(1, allocation.get_width() - scrollbar_.get_allocated_width());
    // The height is asked for at the width left beside the scrollbar, as that is the width the
    // strip will get.
    strip_->get_preferred_height_for_width(width, minimum, natural);
    inset = natural;
  }
  // Goes before the base call, which allocates the canvas and so lays it out. A hidden strip gives
  // 0, and the headers move up to the top.
  canvas_.setTopInset(inset);
  Gtk::Box::on_size_allocate(allocation);
}

}  // namespace quorvel::ui
