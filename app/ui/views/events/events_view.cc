/*
 * Shows the events page as a header over a stack of bodies, with an add button laid on top. The
 * provider holds the mode, quick range and active date, and the header buttons only ask it to
 * move. refresh reads that state back, updates the title and draft seed, and builds a new body
 * when the key of mode and range changes. The replaced body stays owned here until its fade is
 * over, when a timer removes it.
 */
#include "app/ui/views/events/events_view.h"

#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/views/events/month_view.h"
#include "app/ui/views/events/timeline_view.h"
#include "app/ui/views/events/upcoming_view.h"
#include "app/ui/views/events/year_view.h"

namespace quorvel::ui {
namespace {

// Shared by the stack's cross-fade, the header slide and, with 50 ms added, the removal of the old
// body, so the three stay in step.
constexpr int kTransitionMs = 300;

// These words become part of the body key, so each range needs its own: a shared one would keep
// the old body when only the range changes.
std::string_view quickRangeName(EventsQuickRange range) {
  switch (range) {
    case EventsQuickRange::today:
      return "today";
    case EventsQuickRange::thisWeek:
      return "thisWeek";
    case EventsQuickRange::none:
      break;
  }
  return "none";
}

// The events set of the coloured style, whatever style is chosen.
const TabTheme kAddButtonTheme = TabThemes::cyan;

void iconButton(Gtk::Button& button, AppIcon& icon) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
  button.add(icon);
  button.get_style_context()->add_class("events-period-button");
}

}  // namespace

EventsView::EventsView(EventsViewContext context)
    : context_(context), switch_(kTransitionMs, curves::easeOutCubic) {
  get_style_context()->add_class("events-view");
  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_top(64);

  ellipsizeEnd(title_);
  title_.get_style_context()->add_class("events-title");
  {
    // The small headline style at weight 700.
    Pango::AttrList attributes;
    // An absolute size is given in Pango units, so 24 * PANGO_SCALE means 24 device units whatever
    // the font resolution.
    auto size = Pango::Attribute::create_attr_size_absolute(24 * PANGO_SCALE);
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(size);
    attributes.insert(weight);
    title_.set_attributes(attributes);
  }
  header_.pack_start(title_, true, true);
  iconButton(previous_, previousIcon_);
  iconButton(today_, todayIcon_);
  iconButton(next_, nextIcon_);
  header_.pack_start(previous_, false, false);
  header_.pack_start(today_, false, false);
  header_.pack_start(next_, false, false);
  previous_.signal_clicked().connect([this] { context_.events.previousPeriod(); });
  today_.signal_clicked().connect([this] { context_.events.goToToday(); });
  next_.signal_clicked().connect([this] { context_.events.nextPeriod(); });
  // The title is made from catalog texts as well, so relabelling ends in a refresh. The body key
  // holds no translated text, so the body is kept.
  relabel(header_, context_.catalog, [this](const AppLocalizations& l10n) {
    setTooltipAndName(previous_, ATK_ROLE_PUSH_BUTTON, l10n.eventsPreviousPage());
    setTooltipAndName(today_, ATK_ROLE_PUSH_BUTTON, l10n.today());
    setTooltipAndName(next_, ATK_ROLE_PUSH_BUTTON, l10n.eventsNextPage());
    refresh();
  });

  column_.pack_start(header_, false, false);
  bodies_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  bodies_.set_transition_duration(kTransitionMs);
  // Every body fills the area and scrolls by itself; the outer scroller only lets a pull past the
  // top of any body (an empty upcoming list included) reach the surface.
  pullScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  pullScroller_.set_shadow_type(Gtk::SHADOW_NONE);
  pullScroller_.add(bodies_);
  PullToSearchParams pull;
  pull.primaryIcon = "search";
  pull.allowSync = true;
  pull_ = std::make_unique<PullToSearchWrapper>(pullScroller_, true, pull, context_.catalog);
  pull_->set_margin_top(12);
  column_.pack_start(*pull_, true, true);
  add(column_);

  if (context_.openNewEvent) {
    addButton_ = std::make_unique<AddButton>([this] { context_.openNewEvent(seed_); },
                                             [this] {
                                               if (context_.quickCapture)
                                                 context_.quickCapture();
                                               else
                                                 context_.openNewEvent(seed_);
                                             },
                                             &kAddButtonTheme);
    addButton_->set_halign(Gtk::ALIGN_END);
    addButton_->set_valign(Gtk::ALIGN_END);
    addButton_->set_margin_end(16);
    addButton_->set_margin_bottom(static_cast<int>(moduleAddButtonBottom(*this)));
    add_overlay(*addButton_);
    relabel(*addButton_, context_.catalog, [this](const AppLocalizations& l10n) {
      setAccessible(*addButton_, ATK_ROLE_PUSH_BUTTON, l10n.eventsNew());
    });
  }

  context_.events.addListener(sigc::mem_fun(*this, &EventsView::refresh));
  refresh();
  show_all();
}

// Returning false ends the timeout after one call. The body leaves the stack before it is
// destroyed.
bool EventsView::dropLeaving() {
  if (leaving_) bodies_.remove(*leaving_);
  leaving_.reset();
  return false;
}

std::unique_ptr<Gtk::Widget> EventsView::buildBody(EventViewMode mode) {
  switch (mode) {
    case EventViewMode::month:
      return std::make_unique<MonthView>(context_);
    case EventViewMode::day:
    case EventViewMode::week:
      return std::make_unique<TimelineView>(context_, mode);
    case EventViewMode::year:
      return std::make_unique<YearView>(context_);
    case EventViewMode::upcomingList:
    case EventViewMode::upcomingCards:
    case EventViewMode::upcomingGrid:
      break;
  }
  return std::make_unique<UpcomingView>(context_, mode);
}

void EventsView::refresh() {
  const EventViewMode mode = context_.events.viewMode();
  const EventsQuickRange range = context_.events.quickRange();
  const DateTime active = context_.events.activeDate();
  const auto& l10n = context_.catalog.l10n();

  switch (range) {
    case EventsQuickRange::today:
      title_.set_text(l10n.today());
      break;
    case EventsQuickRange::thisWeek:
      title_.set_text(l10n.thisWeek());
      break;
    case EventsQuickRange::none:
      title_.set_text(selectionLabel(l10n, context_.catalog.language(), mode, active));
      break;
  }
  const bool buttons = range == EventsQuickRange::none;
  previous_.set_visible(buttons);
  today_.set_visible(buttons);
  next_.set_visible(buttons);
  // Set before the early return below: going from one month to the next keeps the key
  // "month_none", but a new event must still start from the new date.
  seed_ = defaultDraftSeed(mode, active);
  column_.set_margin_bottom(mode == EventViewMode::month ? 92 : 0);

  const std::string key = std::string(name(mode)) + "_" + std::string(quickRangeName(range));
  if (key == bodyKey_) return;
  bodyKey_ = key;
  // The old body fades out under the new one and goes when the transition is over.
  leavingTimer_.disconnect();
  // Set only when this switch comes before the last one's timer fired, for instance 200 ms after
  // it. That timer is stopped first, or it would remove the body that now starts to leave after
  // only 150 ms of its fade.
  if (leaving_) bodies_.remove(*leaving_);
  leaving_ = std::move(body_);
  body_ = buildBody(mode);
  // The stack only switches to a child that is already visible, so this comes before
  // set_visible_child.
  body_->show();
  bodies_.add(*body_, key + "#" + std::to_string(++bodySerial_));
  bodies_.set_visible_child(*body_);
  // The first body replaces nothing, so it appears without the slide and switchProgress stays at
  // 1.
  if (leaving_) animateSwitch();
  if (leaving_) {
    leavingTimer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &EventsView::dropLeaving),
                                                   kTransitionMs + 50);
  }
}

// The header and the new body fade in and slide from 5 % of their width to their place; the
// stack cross-fades the old body out.
void EventsView::animateSwitch() {
  switched_ = true;
  switch_.stop();
  switch_.setValue(0);
  Gtk::Widget* body = body_.get();
  switch_.forward(*this, [this, body](double t) {
    // In a page 1000 px wide the shift starts at 50 px, is 25 px at t = 0.5 and ends at 0.
    const int shift = static_cast<int>(std::lround((1 - t) * 0.05 * get_allocated_width()));
    header_.set_opacity(t);
    header_.set_margin_start(shift);
    // A body replaced in the meantime is only compared by address here, not touched, as it may be
    // gone already.
    if (body == body_.get()) {
      body->set_margin_start(shift);
    }
  });
}

}  // namespace quorvel::ui
