/*
 * Paints upcoming events as cards inside a virtual grid and shows a text instead when there are
 * none. A change in the events or the language leads to refresh, which takes over the new list,
 * gives the grid the event ids as keys and picks the stack page. The grid's callbacks close over
 * the view and find an event by its index in that list, so list and keys must keep the same order.
 * One static paint routine both measures and draws a card, which keeps the heights the grid lays
 * out equal to those drawn.
 */
#include "app/ui/views/events/upcoming_view.h"

#include <algorithm>
#include <cmath>

#include "app/defines/layout_rules.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/views/events/event_paint.h"

namespace quorvel::ui {
namespace {

// Text made only of blanks, tabs and line breaks counts as none, so such a summary takes no room
// on the card.
bool hasText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// The early return is needed because substr throws when it starts at npos. For " a b " first is 1
// and the last position is 3, so three characters, "a b", remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string dateText(const EventItem& event, const std::string& language) {
  if (event.isAllDay) return formatDateSkeleton(event.startAt, "yMMMd", language);
  return formatDateSkeleton(event.startAt, "yMMMd", language) + " " +
         formatTimeOfDay(event.startAt, language);
}

// One column of cards at their natural height, 10 px apart.
class UpcomingList : public VirtualTileGrid {
 public:
  UpcomingList(std::function<double(std::size_t, double)> height, Create create, Update update)
      : VirtualTileGrid(std::move(create), std::move(update)), height_(std::move(height)) {}

 protected:
  // Starts afresh each time, with y as the top of the next card. Heights 50 and 70 give tops 0 and
  // 60 and leave y at 140; the gap after the last card is taken off again, so the content is 130
  // high. An empty list is handled apart, as it would otherwise come out at -10.
  void place(double width) override {
    placements_.clear();
    double y = 0;
    for (std::size_t i = 0; i < itemCount(); ++i) {
      const double h = height_(i, width);
      placements_.push_back({i, {0, y, width, h}});
      y += h + 10;
    }
    contentHeight_ = itemCount() == 0 ? 0 : y - 10;
  }

 private:
  std::function<double(std::size_t, double)> height_;
};

}  // namespace

// Without a height, each part that has content is shown. A card of 130 px is tight and keeps its
// summary but loses participants and tags; participants return at 150 and tags at 220.
UpcomingCardParts upcomingCardParts(const EventItem& event, std::optional<double> maxHeight) {
  const bool tight = maxHeight && *maxHeight < 150;
  return {hasText(event.summary) && (!maxHeight || *maxHeight >= 120),
          !event.participantEmails.empty() && !tight,
          !event.tagIds.empty() && (!maxHeight || *maxHeight >= 220), tight};
}

// The context is kept by reference and must outlive the card. A drawing area gets no button
// presses unless they are added to its event mask.
UpcomingEventCard::UpcomingEventCard(EventsViewContext& context, bool bounded)
    : context_(context), bounded_(bounded) {
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  get_style_context()->add_class("events-upcoming-card");
}

// The card's text is only painted, so name and date are also set as the accessible name each time
// an event arrives. With a null event on_draw paints nothing.
void UpcomingEventCard::setEvent(StoredEvent event) {
  event_ = std::move(event);
  if (event_) {
    setAccessible(*this, ATK_ROLE_PUSH_BUTTON,
                  eventAccessibleName(context_.catalog, *event_) + ", " +
                      dateText(*event_, context_.catalog.language()));
  }
  queue_draw();
}

void UpcomingEventCard::activate() {
  if (event_ && context_.openEvent) context_.openEvent(event_);
}

bool UpcomingEventCard::on_button_press_event(GdkEventButton* event) {
  // GTK reports a double click as an extra event of another type after the plain presses; the type
  // test keeps that extra one from activating the card.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  grab_focus();
  activate();
  return true;
}

bool UpcomingEventCard::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_space ||
      event->keyval == GDK_KEY_KP_Enter) {
    activate();
    return true;
  }
  return Gtk::DrawingArea::on_key_press_event(event);
}

// An empty Cairo context makes paint measure only, and no height limit makes it count the full
// content. The widget is passed just for making text layouts, so no card has to exist yet.
double UpcomingEventCard::naturalHeight(Gtk::Widget& measure, EventsViewContext& context,
                                        const EventItem& event, double width) {
  return paint({}, measure, context, event, width, std::nullopt);
}

bool UpcomingEventCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!event_) return true;
  const double height = get_allocated_height();
  // Only a bounded card drops parts to fit its allocation; an unbounded one is drawn with the same
  // missing limit that naturalHeight measured with.
  paint(cr, *this, context_, *event_, get_allocated_width(),
        bounded_ ? std::optional<double>(height) : std::nullopt);
  if (has_focus()) {
    // The 2 px line is centred on a rectangle inset by 1, so it stays inside the clip that paint
    // leaves on the context.
    roundedRect(cr, 1, 1, get_allocated_width() - 2, height - 2, 8);
    setSourceArgb(cr, currentScheme().primary);
    cr->set_line_width(2);
    cr->stroke();
  }
  return true;
}

// Walks down the card with y as the top of the next part and answers the final y plus padding.
// Each change of y has to stay outside the tests for a context, or measured and drawn heights
// would drift apart.
double UpcomingEventCard::paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                                EventsViewContext& context, const EventItem& event, double width,
                                std::optional<double> maxHeight) {
  const ColorScheme& scheme = currentScheme();
  const UpcomingCardParts parts = upcomingCardParts(event, maxHeight);
  const double padding = parts.tight ? 8 : 12;
  // Keeps the text width positive on very narrow cards: 20 px with padding 12 would give -4.
  const double inner = std::max(1.0, width - 2 * padding);
  const std::string& language = context.catalog.language();

  if (cr) {
    roundedRect(cr, 0, 0, width, maxHeight.value_or(1e6), 8);
    setSourceArgb(cr, eventBackgroundColor(context.events, event));
    cr->fill_preserve();
    cr->clip();
  }
  auto block = [&](const std::string& text, const TextStyle& style, double y) {
    auto layout = textLayout(widget, text, style, inner);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    if (cr) {
      setSourceArgb(cr, style.color);
      cr->move_to(padding, y);
      layout->show_in_cairo_context(cr);
    }
    return static_cast<double>(h);
  };

  double y = padding;
  // An event kept without a name reads "Untitled", as in the other views.
  y += block(eventAccessibleName(context.catalog, event),
             parts.tight ? TextStyle{14, 500, scheme.onSurface, 2}
                         : TextStyle{16, 500, scheme.onSurface, 4},
             y);
  y += 2;
  y += block(dateText(event, language), {12, 500, scheme.onSurfaceVariant, 1}, y);
  if (parts.summary) {
    y += parts.tight ? 4 : 8;
    TextStyle style{12, 400, scheme.onSurface, 6};
    if (maxHeight) {
      // Fills what is left of the card; the end is cut by the card's edge.
      const double lines = std::floor((*maxHeight - y - padding) / 15);
      // With a height of 200, y at 80 and padding 12, 108 px are left, which makes 7 lines of 15
      // px. At least one line is asked for even when no room is left.
      style.maxLines = static_cast<int>(std::max(1.0, lines));
    }
    y += block(trimmed(event.summary), style, y);
  }
  if (parts.participants) {
    y += 6;
    std::string joined;
    for (const auto& email : event.participantEmails) {
      if (!joined.empty()) joined += ", ";
      joined += email;
    }
    y += block(joined, {12, 400, scheme.onSurfaceVariant, 1}, y);
  }
  if (parts.tags) {
    y += 8;
    double x = padding;
    int shown = 0;
    // Going through the holder's tags rather than the event's ids gives chips the holder's order
    // and passes over ids without a tag. At most four are drawn.
    for (const auto& tag : context.events.tags()) {
      if (shown == 4) break;
      if (std::find(event.tagIds.begin(), event.tagIds.end(), tag->id) == event.tagIds.end()) {
        continue;
      }
      ++shown;
      auto layout = textLayout(widget, tag->name, {10, 500, scheme.onSurface, 1}, inner);
      int w = 0, h = 0;
      layout->get_pixel_size(w, h);
      // A chip is cut to the room left in the row: on a 260 px card with x at 200, a 60 px name
      // wants 72 but gets 48. At 12 or less only the side padding would fit, so the row ends.
      const double chipWidth = std::min<double>(w + 12, width - padding - x);
      if (chipWidth <= 12) break;
      if (cr) {
        const Argb tagColour = static_cast<Argb>(tag->colorValue);
        roundedRect(cr, x, y + 2, chipWidth, 20, 10);
        setSourceArgb(cr, color::withAlpha(tagColour, 0.22));
        cr->fill_preserve();
        setSourceArgb(cr, tagColour);
        cr->set_line_width(1);
        cr->stroke();
        // Save and restore limit the narrower clip to this chip's name, which stops 6 px before
        // the chip's edge.
        cr->save();
        cr->rectangle(x, y, chipWidth - 6, 24);
        cr->clip();
        setSourceArgb(cr, scheme.onSurface);
        cr->move_to(x + 6, y + 12 - h / 2.0);
        layout->show_in_cairo_context(cr);
        cr->restore();
      }
      x += chipWidth + 6;
    }
    y += 24;
  }
  return y + padding;
}

// The grid is built before the listener and relabel are set up, because refresh uses it.
UpcomingView::UpcomingView(EventsViewContext context, EventViewMode mode)
    : context_(context), mode_(mode) {
  get_style_context()->add_class("events-upcoming");
  auto create = [this](std::size_t) -> Gtk::Widget* {
    return Gtk::make_managed<UpcomingEventCard>(context_, mode_ == EventViewMode::upcomingGrid);
  };
  auto update = [this](Gtk::Widget& widget, std::size_t index) {
    // refresh replaces the list before it hands over new keys, so an index belonging to the old
    // keys may lie past the end.
    if (index < events_.size()) static_cast<UpcomingEventCard&>(widget).setEvent(events_[index]);
  };
  auto height = [this](std::size_t index, double width) {
    return index < events_.size()
               ? UpcomingEventCard::naturalHeight(measure_, context_, *events_[index], width)
               : 0.0;
  };
  // The uniform grid takes no height callback, and its cards are the bounded ones; this case must
  // agree with the test in the create callback. The other two arrangements size their cards by
  // naturalHeight.
  switch (mode) {
    case EventViewMode::upcomingCards:
      grid_ = std::make_unique<ColumnMasonry>(height, create, update, 8, 260);
      break;
    case EventViewMode::upcomingGrid:
      grid_ = std::make_unique<UniformTileGrid>(220, create, update, 260, 8);
      break;
    default:
      grid_ = std::make_unique<UpcomingList>(height, create, update);
      break;
  }
  grid_->setPadding({0, 0, 0, quorvel::moduleListBottomPadding(0)});
  grid_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  add(*grid_, "events");
  wrapCentred(empty_);
  empty_.get_style_context()->add_class("events-upcoming-empty");
  bindText(empty_, context_.catalog, &AppLocalizations::eventsUpcomingEmpty);
  add(empty_, "empty");
  context_.events.addListener(sigc::mem_fun(*this, &UpcomingView::refresh));
  // A GTK stack switches only to a child that is itself visible, so both pages are shown before
  // refresh has to choose one.
  show_all();
  // Texts and dates are drawn in the language of the catalog.
  relabel(*this, context_.catalog, [this](const AppLocalizations&) { refresh(); });
}

void UpcomingView::refresh() {
  // The list is stored before setKeys because the grid's callbacks read it by index.
  events_ = context_.events.upcomingEvents();
  std::vector<std::string> keys;
  keys.reserve(events_.size());
  for (const auto& event : events_) keys.push_back(event->id);
  grid_->setKeys(std::move(keys));
  set_visible_child(events_.empty() ? "empty" : "events");
}

}  // namespace quorvel::ui
