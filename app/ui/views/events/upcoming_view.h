#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/events/event_paint.h"

namespace quorvel::ui {

// Which parts a card shows for the height it is given (none: as tall as its content).
struct UpcomingCardParts {
  bool summary, participants, tags, tight;
};
UpcomingCardParts upcomingCardParts(const EventItem& event, std::optional<double> maxHeight);

// One upcoming event: name, date, summary, participants and tags, as far as its height allows.
class UpcomingEventCard : public Gtk::DrawingArea {
 public:
  UpcomingEventCard(EventsViewContext& context, bool bounded);
  void setEvent(StoredEvent event);
  const StoredEvent& event() const { return event_; }
  // The height the card needs at `width` when nothing bounds it.
  static double naturalHeight(Gtk::Widget& measure, EventsViewContext& context,
                              const EventItem& event, double width);
  void activate();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  // Draws (or, without a context, only measures) the card; answers the height used.
  static double paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                      EventsViewContext& context, const EventItem& event, double width,
                      std::optional<double> maxHeight);

  EventsViewContext& context_;
  bool bounded_;
  StoredEvent event_;
};

// The upcoming 30 days in one of three arrangements, or the empty text.
class UpcomingView : public Gtk::Stack {
 public:
  UpcomingView(EventsViewContext context, EventViewMode mode);
  VirtualTileGrid& grid() { return *grid_; }
  bool emptyShown() const { return get_visible_child_name() == "empty"; }

 private:
  void refresh();

  EventsViewContext context_;
  EventViewMode mode_;
  std::vector<StoredEvent> events_;
  std::unique_ptr<VirtualTileGrid> grid_;
  Gtk::Label empty_;
  Gtk::Label measure_;
};

}  // namespace quorvel::ui
