/*
 * Draws the twelve months of the selected year as cards on one canvas and turns clicks, keys and
 * accessible actions into a jump to the month view. Card places are worked out from the allocated
 * width whenever they are needed, while the day squares are recorded by on_draw. Hit testing and
 * the accessible items read those recorded squares, so they reflect the latest drawing. Changes in
 * events or language go through refresh, which renews the accessible items and asks for a redraw.
 */
#include "app/ui/views/events/year_view.h"

#include <algorithm>
#include <cmath>

#include "app/defines/layout_rules.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {
namespace {

constexpr double kGap = 12;
constexpr double kPadding = 12;

double bottomPadding() { return quorvel::moduleListBottomPadding(0); }

}  // namespace

// The second value is a card's width divided by its height, so 1.15 makes cards wider than tall.
// heightFor and cardRect both start from this shape, which keeps the requested height in step with
// the cards.
YearGridShape yearGridShape(double width) {
  if (width >= 1200) return {4, 1.15};
  if (width >= 850) return {3, 1.0};
  return {2, 1.0};
}

// The name given to ObjectBase makes gtkmm register a separate GType for this class.
YearCanvas::YearCanvas(EventsViewContext context)
    : Glib::ObjectBase("QuorvelYearCanvas"), context_(std::move(context)) {
  // Attached before the listener and relabel, since refresh uses the accessible object without a
  // null test.
  a11y_ = &DrawnAccessible::attach(Gtk::Widget::gobj(), [this] { return itemsForAccessibility(); });
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  context_.events.addListener(sigc::mem_fun(*this, &YearCanvas::refresh));
  // Texts and dates are drawn in the language of the catalog.
  relabel(*this, context_.catalog, [this](const AppLocalizations&) { refresh(); });
}

void YearCanvas::refresh() {
  const int year = context_.events.selectedDate().year();
  if (year != year_) {
    year_ = year;
    queue_resize();
  }
  setAccessible(*this, ATK_ROLE_TABLE,
                selectionLabel(context_.catalog.l10n(), context_.catalog.language(),
                               EventViewMode::year, context_.events.selectedDate()));
  // Day names carry event counts and localized dates, so they can be out of date even when no
  // square has moved.
  a11y_->invalidate();
  queue_draw();
}

// Months come from cardRect and are present from the start; days come from the recorded squares,
// so there are none before the first drawing.
std::vector<DrawnItem> YearCanvas::itemsForAccessibility() const {
  std::vector<DrawnItem> items;
  // The method is const, but the actions stored in the items change the selected date and the view
  // mode later.
  auto* self = const_cast<YearCanvas*>(this);
  const std::string& language = context_.catalog.language();
  // Tab goes from month to month; the days are there for assistive technology, each named with
  // its date and whether it has events.
  for (int month = 0; month < 12; ++month) {
    const Gdk::Rectangle card = cardRect(month);
    const DateTime first = DateTime::local(year_, month + 1, 1);
    items.push_back({"month:" + std::to_string(month), formatDateSkeleton(first, "yMMMM", language),
                     ATK_ROLE_PUSH_BUTTON,
                     GdkRectangle{card.get_x(), card.get_y(), card.get_width(), card.get_height()},
                     [self, first] { self->openMonthAt(first); }});
  }
  const AppLocalizations& l10n = context_.catalog.l10n();
  // The cell's month counts from 0 and the date's from 1. A 1 March shown on the February card has
  // 1 against 2 and is skipped; on the March card both are 2. The year test also drops squares
  // left from a previously shown year until the next drawing replaces them.
  for (const DayCell& cell : cells_) {
    // The weeks of a card also show the neighbouring months' days; each day is told once.
    if (cell.day.year() != year_ || cell.month != cell.day.month() - 1) continue;
    std::string name = formatDateSkeleton(cell.day, "yMMMMEEEEd", language);
    const std::size_t count = context_.events.eventsForDay(cell.day).size();
    if (count > 0) name += ", " + l10n.eventsDayEventCount(static_cast<int64_t>(count));
    const DateTime day = cell.day;
    // The key is formatted in a fixed language, so a day keeps its key when the display language
    // changes.
    items.push_back(
        {"day:" + formatDateSkeleton(day, "yMMdd", "en"), name, ATK_ROLE_TABLE_CELL,
         GdkRectangle{static_cast<int>(std::floor(cell.x)), static_cast<int>(std::floor(cell.y)),
                      static_cast<int>(std::ceil(cell.size)),
                      static_cast<int>(std::ceil(cell.size))},
         [self, day] { self->openMonthAt(day); }, false});
  }
  return items;
}

// The date goes first, so that it is already selected when the mode turns to month.
void YearCanvas::openMonthAt(DateTime day) {
  context_.events.setSelectedDate(day);
  context_.events.setViewMode(EventViewMode::month);
}

// Card rectangles depend on the allocation, so the items' places have to be worked out again.
void YearCanvas::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  a11y_->invalidate();
}

// The accessible object moves focus between the drawn items; by GTK's convention a false answer
// lets focus leave the widget. The redraw is needed because the focus ring is painted in on_draw.
bool YearCanvas::on_focus(Gtk::DirectionType direction) {
  const bool stays = a11y_->focus(static_cast<GtkDirectionType>(direction));
  queue_draw();
  return stays;
}

bool YearCanvas::on_key_press_event(GdkEventKey* event) {
  const guint key = event->keyval;
  const bool activates = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_space;
  if (activates && a11y_->activateFocused()) return true;
  return Gtk::DrawingArea::on_key_press_event(event);
}

// The number of columns depends on the width, so GTK has to settle the width before it asks for a
// height.
Gtk::SizeRequestMode YearCanvas::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void YearCanvas::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 200;
  natural = 600;
}

// At a width of 924 there are 3 columns of 300 px. Twelve months, rounded up to whole rows, need
// 4, so the height is 4 * 300 + 3 * 12 = 1236 plus the bottom padding.
double YearCanvas::heightFor(double width) const {
  const YearGridShape shape = yearGridShape(width);
  const double cardWidth = (width - (shape.columns - 1) * kGap) / shape.columns;
  const int rows = (12 + shape.columns - 1) / shape.columns;
  return rows * (cardWidth / shape.aspect) + (rows - 1) * kGap + bottomPadding();
}

void YearCanvas::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(std::ceil(heightFor(width)));
}

void YearCanvas::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // The same 600 as the natural width, so the two requests describe one layout.
  get_preferred_height_for_width_vfunc(600, minimum, natural);
}

// The month counts from 0. At a width of 924, month 7 falls in column 1 of row 2, at x 312 and y
// 624.
Gdk::Rectangle YearCanvas::cardRect(int month) const {
  const double width = get_allocated_width();
  const YearGridShape shape = yearGridShape(width);
  const double cardWidth = (width - (shape.columns - 1) * kGap) / shape.columns;
  const double cardHeight = cardWidth / shape.aspect;
  const int column = month % shape.columns;
  const int row = month / shape.columns;
  return Gdk::Rectangle(static_cast<int>(column * (cardWidth + kGap)),
                        static_cast<int>(row * (cardHeight + kGap)), static_cast<int>(cardWidth),
                        static_cast<int>(cardHeight));
}

bool YearCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The former squares are kept to be compared with the new ones at the end of the drawing.
  const std::vector<DayCell> before = std::move(cells_);
  cells_.clear();
  const ColorScheme& scheme = currentScheme();
  const Argb moduleColour = eventsModuleColor();
  const std::string& language = context_.catalog.language();
  const DateTime today = DateTime::now();
  const auto weekdays = weekdayHeaderDates();
  double clipX1, clipY1, clipX2, clipY2;
  cr->get_clip_extents(clipX1, clipY1, clipX2, clipY2);

  for (int month = 0; month < 12; ++month) {
    const Gdk::Rectangle card = cardRect(month);
    const double x = card.get_x(), y = card.get_y(), w = card.get_width(), h = card.get_height();
    // The half pixel offset lets the 1 px outline cover whole pixels instead of blurring over two.
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 12);
    setSourceArgb(cr, color::withAlpha(scheme.surfaceContainerHighest, 0.2));
    cr->fill_preserve();
    setSourceArgb(cr, color::withAlpha(scheme.outlineVariant, 0.4));
    cr->set_line_width(1);
    cr->stroke();

    const DateTime first = DateTime::local(year_, month + 1, 1);
    // Day 0 of the following month stands for the last day of this one. For December that is month
    // 13, day 0, so DateTime::local has to carry both over.
    const DateTime last = DateTime::local(year_, month + 2, 0);
    const DateTime start = startOfWeek(first);
    const int dayCount = daysBetween(start, endOfWeek(last)) + 1;
    const int rows = (dayCount + 6) / 7;
    const double inner = w - 2 * kPadding;

    double cy = y + kPadding;
    cy += drawText(cr, *this, formatDateSkeleton(first, "yMMMM", language),
                   {16, 700, scheme.onSurface, 1}, x + kPadding, cy, inner, &texts_);
    cy += 8;
    const double column = (inner - 6 * 2) / 7;
    double letterHeight = 0;
    for (int i = 0; i < 7; ++i) {
      const std::string name = formatDateSkeleton(weekdays[i], "E", language);
      // Cutting through Glib::ustring counts characters, not bytes, so a letter outside ASCII
      // stays whole.
      const std::string letter = Glib::ustring(name).substr(0, 1);
      letterHeight = drawText(cr, *this, letter, {11, 500, scheme.onSurfaceVariant, 1, false, true},
                              x + kPadding + i * (column + 2), cy, column, &texts_);
    }
    cy += letterHeight + 6;
    // Squares take the smaller of column width and row height. On a 300 px card a column is about
    // 37.7 wide; with 208 px left, 5 rows would allow 40 and the column decides, while 6 rows
    // allow only 33. The lower bound of 1 keeps the size positive on tiny cards.
    const double size =
        std::max(1.0, std::min(column, (y + h - kPadding - cy - (rows - 1) * 2) / rows));
    for (int i = 0; i < dayCount; ++i) {
      const DateTime day = addDays(start, i);
      const double cellX = x + kPadding + (i % 7) * (column + 2) + (column - size) / 2;
      const double cellY = cy + (i / 7) * (size + 2);
      // Recorded before the visibility test, so squares scrolled out of sight still reach hit
      // testing and assistive technology.
      cells_.push_back({cellX, cellY, size, day, month});
      if (cellY > clipY2 || cellY + size < clipY1) continue;
      const bool inMonth = day.month() == month + 1;
      const bool isToday = isSameDay(day, today);
      if (isToday) {
        roundedRect(cr, cellX, cellY, size, size, 6);
        setSourceArgb(cr, color::withAlpha(moduleColour, 0.3));
        cr->fill();
      }
      const Argb textColour = inMonth ? scheme.onSurface : color::withAlpha(scheme.onSurface, 0.22);
      auto layout =
          textLayout(*this, std::to_string(day.day()),
                     {12, isToday ? 700 : 500, textColour, 1, false, true}, size, &texts_);
      int tw = 0, th = 0;
      layout->get_pixel_size(tw, th);
      setSourceArgb(cr, textColour);
      // Lifts the number by 30 percent of the space above it to leave room for the dot: a 34 px
      // square with 14 px text gives 7 instead of 10.
      cr->move_to(cellX, cellY + (size - th) / 2 - 0.3 * (size - th) / 2);
      layout->show_in_cairo_context(cr);
      if (!context_.events.eventsForDay(day).empty()) {
        setSourceArgb(cr, inMonth ? moduleColour : color::withAlpha(moduleColour, 0.22));
        cr->arc(cellX + size / 2, cellY + size - 2, 2, 0, 2 * M_PI);
        cr->fill();
      }
    }
  }
  // Renewing the items only when a square or its date differs spares that work on plain redraws,
  // such as those after a focus move. The four-iterator form also treats lists of different length
  // as unequal.
  const bool same =
      std::equal(before.begin(), before.end(), cells_.begin(), cells_.end(),
                 [](const DayCell& a, const DayCell& b) {
                   return a.x == b.x && a.y == b.y && a.size == b.size && a.day == b.day;
                 });
  if (!same) a11y_->invalidate();
  drawFocusRing(cr, *this, *a11y_, scheme);
  return true;
}

// Days are tried before cards because they lie inside them. A neighbouring month's day opens its
// own month, not that of the card; elsewhere on a card the first of its month is selected, and a
// tap in a gap does nothing.
void YearCanvas::tapAt(double x, double y) {
  for (const auto& cell : cells_) {
    if (x >= cell.x && x < cell.x + cell.size && y >= cell.y && y < cell.y + cell.size) {
      openMonthAt(cell.day);
      return;
    }
  }
  for (int month = 0; month < 12; ++month) {
    const Gdk::Rectangle card = cardRect(month);
    if (x >= card.get_x() && x < card.get_x() + card.get_width() && y >= card.get_y() &&
        y < card.get_y() + card.get_height()) {
      openMonthAt(DateTime::local(year_, month + 1, 1));
      return;
    }
  }
}

bool YearCanvas::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  a11y_->clearFocus();
  tapAt(event->x, event->y);
  return true;
}

YearView::YearView(EventsViewContext context) : canvas_(std::move(context)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  get_style_context()->add_class("events-year-view");
  // The canvas cannot scroll itself, so GTK wraps it in a viewport. Press positions therefore
  // already count from the canvas's top, and tapAt needs no scroll offset.
  add(canvas_);
  show_all();
}

}  // namespace quorvel::ui
