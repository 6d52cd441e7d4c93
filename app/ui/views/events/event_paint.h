#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "app/defines/color_scheme.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/events/events_provider.h"
#include "app/ui/components/events/events_dates.h"
#include "toolkit/drawn_accessible.h"

namespace quorvel {
class LinksProvider;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

// What every body of the events view is given: the holder it shows, the texts, and the way to
// the event editor (absent while there is none: nothing opens).
struct EventsViewContext {
  EventsProvider& events;
  const CatalogHolder& catalog;
  std::function<void(const StoredEvent&)> openEvent;
  std::function<void(const EventDraftSeed&)> openNewEvent;
  // Task blocks: without the tasks holder the timeline has no strip of tasks to drop.
  TasksProvider* tasks = nullptr;
  LinksProvider* links = nullptr;
  // Opens a task of a block; none: the block opens its event.
  std::function<void(const std::string& taskId)> openTask = {};
  // Creates the event of a dropped task; none: the holder's default target.
  std::function<Task<StoredEvent>(NewEvent)> createBlockEvent = {};
  // The add button's capture gesture; none: it opens a new event too.
  std::function<void()> quickCapture = {};
};

const ColorScheme& currentScheme();
// The accent of the events module's colour set under the chosen colour style.
Argb eventsModuleColor();
// The fill of an event: its palette entry by theme brightness, else the primary container at 70 %.
Argb eventBackgroundColor(const EventsProvider& events, const EventItem& event);
// Its accent: the same entry, else the primary colour.
Argb eventAccentColor(const EventsProvider& events, const EventItem& event);

// One piece of text drawn with Pango at a pixel size.
struct TextStyle {
  double size = 12;
  int weight = 400;
  Argb color = 0xFF000000;
  int maxLines = 1;  // 0: unlimited
  bool strike = false;
  bool center = false;
  bool icon = false;  // the text is an icon glyph
};
// Laid-out texts of a drawn widget kept between frames: shaping text costs far more than drawing
// it, and most frames show the same texts again. Colours are not part of a layout.
class TextCache {
 public:
  Glib::RefPtr<Pango::Layout> get(Gtk::Widget& widget, const std::string& text,
                                  const TextStyle& style, double width);
  void clear() { layouts_.clear(); }

 private:
  std::unordered_map<std::string, Glib::RefPtr<Pango::Layout>> layouts_;
};

// The laid-out text for `width` (wrapped, cut with an ellipsis after maxLines).
Glib::RefPtr<Pango::Layout> textLayout(Gtk::Widget& widget, const std::string& text,
                                       const TextStyle& style, double width,
                                       TextCache* cache = nullptr);
// Draws at (x, y); answers the height it took.
double drawText(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                const std::string& text, const TextStyle& style, double x, double y, double width,
                TextCache* cache = nullptr);

// What assistive technology calls an event: its name, or the untitled text for an empty one.
std::string eventAccessibleName(const CatalogHolder& catalog, const EventItem& event);
// The accessible item of a drawn event at a box of its widget: a push button that opens it.
DrawnItem eventItem(const EventsViewContext& context, std::string key, const StoredEvent& event,
                    double x, double y, double w, double h);

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                 double radius);

// The ring around the drawn item that has the keyboard focus, while `widget` has it.
void drawFocusRing(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                   DrawnAccessible& items, const ColorScheme& scheme);

}  // namespace quorvel::ui
