/*
 * Turns events and text styles into what a drawn widget paints: theme colours, Pango layouts,
 * rounded boxes and accessible items. drawText gets its layout from textLayout, which hands over
 * to TextCache::get when a cache is given; on a miss that calls textLayout again without a cache,
 * so the layout is really built. Theme values are read from UiTheme at each call, so a new theme
 * shows at the next draw.
 */
#include "app/ui/views/events/event_paint.h"

#include <algorithm>
#include <cmath>

#include "app/defines/tab_themes.h"
#include "app/defines/task_colors.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {
constexpr int kEventsModuleIndex = 3;
}

const ColorScheme& currentScheme() { return UiTheme::instance().theme().colorScheme; }

Argb eventsModuleColor() {
  const auto& theme = UiTheme::instance();
  return TabThemes::resolve(theme.colorStyle(), kEventsModuleIndex, theme.brightness()).accent;
}

Argb eventBackgroundColor(const EventsProvider& events, const EventItem& event) {
  const auto key = events.resolvedColorKeyForEvent(event);
  if (const auto* entry = taskColorForKey(static_cast<int>(key))) {
    return entry->forBrightness(UiTheme::instance().brightness());
  }
  return color::withAlpha(currentScheme().primaryContainer, 0.7);
}

std::string eventAccessibleName(const CatalogHolder& catalog, const EventItem& event) {
  const bool blank = event.name.find_first_not_of(" \t\r\n") == std::string::npos;
  return blank ? catalog.l10n().eventsUntitled() : event.name;
}

DrawnItem eventItem(const EventsViewContext& context, std::string key, const StoredEvent& event,
                    double x, double y, double w, double h) {
  std::function<void()> open;
  // The closure holds its own copies of the callback and the event, so it can run after the
  // context has gone. Without a callback, open stays empty.
  if (context.openEvent) open = [open = context.openEvent, event] { open(event); };
  return {std::move(key),
          eventAccessibleName(context.catalog, *event),
          ATK_ROLE_PUSH_BUTTON,
          {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
           static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))},
          std::move(open)};
}

Argb eventAccentColor(const EventsProvider& events, const EventItem& event) {
  const auto key = events.resolvedColorKeyForEvent(event);
  if (const auto* entry = taskColorForKey(static_cast<int>(key))) {
    return entry->forBrightness(UiTheme::instance().brightness());
  }
  return currentScheme().primary;
}

Glib::RefPtr<Pango::Layout> TextCache::get(Gtk::Widget& widget, const std::string& text,
                                           const TextStyle& style, double width) {
  // Far more texts than a screen shows: start again rather than grow.
  if (layouts_.size() > 8000) layouts_.clear();
  // The key holds what shapes the layout: the text, then the style and the width. Size is kept to
  // a tenth and width to a whole pixel, so widths 100.2 and 100.9 share the layout made first. The
  // widget's font is not in the key; after a font change the cache has to be cleared.
  std::string key = text;
  key += '\x1f';
  key += std::to_string(static_cast<int>(style.size * 10)) + ',' + std::to_string(style.weight) +
         ',' + std::to_string(style.maxLines) + ',' + (style.strike ? 's' : '-') +
         (style.center ? 'c' : '-') + (style.icon ? 'i' : '-') + ',' +
         std::to_string(static_cast<int>(width));
  auto found = layouts_.find(key);
  if (found != layouts_.end()) return found->second;
  auto layout = textLayout(widget, text, style, width);
  layouts_.emplace(std::move(key), layout);
  return layout;
}

Glib::RefPtr<Pango::Layout> textLayout(Gtk::Widget& widget, const std::string& text,
                                       const TextStyle& style, double width, TextCache* cache) {
  if (cache != nullptr) return cache->get(widget, text, style, width);
  auto layout = widget.create_pango_layout(text);
  Pango::FontDescription font = widget.get_pango_context()->get_font_description();
  if (style.icon) font.set_family(kIconFontFamily);
  font.set_absolute_size(style.size * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(style.weight));
  layout->set_font_description(font);
  layout->set_width(static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  layout->set_ellipsize(Pango::ELLIPSIZE_END);
  // Pango reads a negative height as a number of lines per paragraph: maxLines 2 gives -2, and
  // unlimited becomes a limit of 1000 lines.
  layout->set_height(style.maxLines > 0 ? -style.maxLines : -1000);
  if (style.center) layout->set_alignment(Pango::ALIGN_CENTER);
  if (style.strike) {
    Pango::AttrList attributes;
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attributes.insert(strike);
    layout->set_attributes(attributes);
  }
  return layout;
}

double drawText(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                const std::string& text, const TextStyle& style, double x, double y, double width,
                TextCache* cache) {
  auto layout = textLayout(widget, text, style, width, cache);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  cr->save();
  setSourceArgb(cr, style.color);
  cr->move_to(x, y);
  layout->show_in_cairo_context(cr);
  cr->restore();
  return h;
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                 double radius) {
  // The radius is cut to half the shorter side, so the corner arcs cannot overlap: a 10 by 4 box
  // with radius 3 gets 2. A negative size gives 0.
  const double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
  // Without a new sub-path, Cairo would join the current point to the first arc with a line.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

void drawFocusRing(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                   DrawnAccessible& items, const ColorScheme& scheme) {
  if (!widget.has_focus()) return;
  const DrawnItem* item = items.focusedItem();
  if (item == nullptr) return;
  // Half of the 2 px line falls on either side of the path, so an inset of 1 keeps the ring inside
  // the box: for x 10 and width 20 it covers 10 to 30.
  roundedRect(cr, item->box.x + 1, item->box.y + 1, item->box.width - 2, item->box.height - 2, 3);
  setSourceArgb(cr, scheme.primary);
  cr->set_line_width(2);
  cr->stroke();
}

}  // namespace quorvel::ui
