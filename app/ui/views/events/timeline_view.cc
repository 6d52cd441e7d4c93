#include "app/ui/views/events/timeline_view.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {
namespace {

constexpr double kSpaceAfter = 92;
constexpr double kChipRow = 22;  // an all-day chip and the 4 px under it
constexpr int kHeaderChips = 2;

Argb divider(const ColorScheme& scheme, double alpha) {
  return color::withAlpha(scheme.outlineVariant, alpha);
}

}  // namespace

TimelineCanvas::TimelineCanvas(EventsViewContext context, EventViewMode mode,
                               Glib::RefPtr<Gtk::Adjustment> scroll)
    : context_(std::move(context)), mode_(mode), scroll_(std::move(scroll)) {
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  scroll_->signal_value_changed().connect([this] { queue_draw(); });
  context_.events.addListener(sigc::mem_fun(*this, &TimelineCanvas::refresh));
  // Texts and dates are drawn in the language of the catalog.
  relabel(*this, context_.catalog, [this](const AppLocalizations&) { refresh(); });
}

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
  int allDayRows = 0;
  for (const auto& date : days_) {
    Day day{date, {}, {}, {}, {}};
    for (const auto& event : context_.events.eventsForDay(date)) {
      if (event->isAllDay) {
        day.allDay.push_back(event);
        continue;
      }
      const DayMinutes minutes = minutesOnDay(event->startAt, event->endAt, date);
      day.timed.push_back(event);
      day.intervals.push_back(TimelineInterval::drawn(event->id, minutes.start, minutes.end));
    }
    day.slots = layoutTimelineSlots(day.intervals);
    allDayRows =
        std::max(allDayRows, std::min(static_cast<int>(day.allDay.size()), kTimelineMaxAllDayRows));
    dayData_.push_back(std::move(day));
  }
  headerHeight_ = 56 + allDayRows * kChipRow;
  setAccessible(
      *this, ATK_ROLE_TABLE,
      selectionLabel(context_.catalog.l10n(), context_.catalog.language(), mode_, active));
  relayout();
  queue_draw();
}

double TimelineCanvas::contentHeight() const {
  return headerHeight_ + geometry_.dayHeight() + kSpaceAfter;
}

void TimelineCanvas::relayout() {
  int allDayRows = 0;
  for (const auto& day : dayData_) {
    allDayRows =
        std::max(allDayRows, std::min(static_cast<int>(day.allDay.size()), kTimelineMaxAllDayRows));
  }
  const double height = get_allocated_height();
  geometry_ = timelineGeometry(height, allDayRows);
  const double upper = std::max(contentHeight(), height);
  scroll_->configure(std::clamp(scroll_->get_value(), 0.0, std::max(0.0, upper - height)), 0, upper,
                     40, height * 0.9, height);
}

void TimelineCanvas::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  relayout();
}

double TimelineCanvas::columnWidth() const {
  return std::max(1.0, (get_allocated_width() - kTimelineHourColumnWidth) /
                           std::max<std::size_t>(1, days_.size()));
}

int TimelineCanvas::dayAt(double x) const {
  if (x < kTimelineHourColumnWidth) return -1;
  const int index = static_cast<int>((x - kTimelineHourColumnWidth) / columnWidth());
  return index < static_cast<int>(days_.size()) ? index : -1;
}

std::vector<TimelineCanvas::Hit> TimelineCanvas::blocksOf(std::size_t dayIndex) const {
  std::vector<Hit> hits;
  if (dayIndex >= dayData_.size()) return hits;
  const Day& day = dayData_[dayIndex];
  const double width = columnWidth();
  const double left = kTimelineHourColumnWidth + dayIndex * width;
  for (std::size_t i = 0; i < day.timed.size(); ++i) {
    const auto found = day.slots.find(day.intervals[i].id);
    const TimelineSlot slot = found == day.slots.end() ? TimelineSlot{} : found->second;
    const BlockBox box = timelineBlockBox(day.intervals[i], slot, width, geometry_.dayHeight());
    hits.push_back({left + box.left, headerHeight_ + box.top, box.width, box.height, day.timed[i]});
  }
  return hits;
}

bool TimelineCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  headerHits_.clear();
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double offset = scroll_->get_value();
  const ColorScheme& scheme = currentScheme();
  const double cw = columnWidth();
  cr->save();
  cr->translate(0, -offset);

  // Headers.
  if (offset < headerHeight_) {
    for (std::size_t i = 0; i < days_.size(); ++i) {
      drawHeader(cr, i, kTimelineHourColumnWidth + i * cw, cw);
    }
  }

  // The hour column: labels at the top right of each row.
  const double hour = geometry_.hourHeight();
  const double top = offset;
  const double bottom = offset + height;
  for (int h = 0; h < 24; ++h) {
    const double y = headerHeight_ + h * hour;
    if (y + hour < top || y > bottom) continue;
    const std::string label =
        formatTimeOfDay(DateTime::local(2024, 1, 1, h), context_.catalog.language());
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
  setSourceArgb(cr, selected ? color::withAlpha(scheme.primaryContainer, 0.28)
                             : color::withAlpha(scheme.surfaceContainerHighest, 0.26));
  cr->fill();
  setSourceArgb(cr, selected ? scheme.primary : divider(scheme, 0.4));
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
    headerHits_.push_back({x + 6, y, inner, chipHeight, day.allDay[c]});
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
  cr->set_line_width(1);
  for (int h = 0; h < 24; ++h) {
    const double y = headerHeight_ + h * hour;
    if (y + hour < top || y > bottom) continue;
    setSourceArgb(cr, today && now.hour() == h ? color::withAlpha(scheme.primary, 0.6)
                                               : divider(scheme, 0.32));
    cr->move_to(x, y + 0.5);
    cr->line_to(x + w, y + 0.5);
    cr->stroke();
    setSourceArgb(cr, divider(scheme, 0.24));
    cr->move_to(x + w - 0.5, y);
    cr->line_to(x + w - 0.5, y + hour);
    cr->stroke();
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
    cr->clip();
    // A sliver of a crowded hour has no room for a readable name.
    if (block.w < 16 || block.h < 8) {
      cr->restore();
      continue;
    }
    const double innerWidth = std::max(1.0, block.w - 8);
    const double nameHeight = drawText(cr, *this, event.name, {10, 600, scheme.onSurface, 1},
                                       block.x + 4, block.y + 2, innerWidth, &texts_);
    const bool hasSummary = event.summary.find_first_not_of(" \t\r\n") != std::string::npos;
    if (hasSummary && block.h > nameHeight + 8) {
      drawText(cr, *this, event.summary, {10, 400, scheme.onSurface, 2}, block.x + 4,
               block.y + 2 + nameHeight, innerWidth, &texts_);
    }
    cr->restore();
  }
}

void TimelineCanvas::tapAt(double x, double y) {
  for (const Hit& chip : headerHits_) {
    if (x >= chip.x && x < chip.x + chip.w && y >= chip.y && y < chip.y + chip.h) {
      if (context_.openEvent) context_.openEvent(chip.event);
      return;
    }
  }
  const int index = dayAt(x);
  if (index < 0) return;
  if (y >= headerHeight_) {
    // The later blocks lie on top.
    const auto blocks = blocksOf(index);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) {
        if (context_.openEvent) context_.openEvent(it->event);
        return;
      }
    }
  }
  context_.events.setSelectedDate(days_[index]);
}

void TimelineCanvas::doubleTapAt(double x, double y) {
  const int index = dayAt(x);
  const double gridY = y - headerHeight_;
  if (index < 0 || gridY < 0 || gridY >= geometry_.dayHeight() || !context_.openNewEvent) return;
  for (const Hit& block : blocksOf(index)) {
    if (x >= block.x && x < block.x + block.w && y >= block.y && y < block.y + block.h) return;
  }
  const int hourOfRow = std::clamp(static_cast<int>(gridY / geometry_.hourHeight()), 0, 23);
  const auto f = days_[index].fields();
  context_.openNewEvent({DateTime::local(f.year, f.month, f.day, hourOfRow),
                         DateTime::local(f.year, f.month, f.day, hourOfRow + 1), false});
}

bool TimelineCanvas::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  grab_focus();
  const double y = event->y + scroll_->get_value();
  if (event->type == GDK_2BUTTON_PRESS) {
    doubleTapAt(event->x, y);
  } else if (event->type == GDK_BUTTON_PRESS) {
    tapAt(event->x, y);
  }
  return true;
}

bool TimelineCanvas::on_scroll_event(GdkEventScroll* event) {
  const double step = std::pow(std::max(1.0, scroll_->get_page_size()), 2.0 / 3.0);
  double delta = 0;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    delta = event->delta_y * step;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    delta = step;
  } else if (event->direction == GDK_SCROLL_UP) {
    delta = -step;
  } else {
    return false;
  }
  const double limit = std::max(0.0, scroll_->get_upper() - scroll_->get_page_size());
  const double before = scroll_->get_value();
  scroll_->set_value(std::clamp(before + delta, 0.0, limit));
  // At the top, a pull further up belongs to the page around (pull to search).
  return scroll_->get_value() != before || delta > 0;
}

TimelineView::TimelineView(EventsViewContext context, EventViewMode mode)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      scroll_(Gtk::Adjustment::create(0, 0, 1)),
      canvas_(std::move(context), mode, scroll_),
      scrollbar_(scroll_, Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("events-timeline");
  pack_start(canvas_, true, true);
  pack_start(scrollbar_, false, false);
  show_all();
}

}  // namespace quorvel::ui
