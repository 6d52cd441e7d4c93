/*
 * Turns a pull past the top of a scroller into a sync or the page's primary action, with a chip
 * that previews what letting go would do. Drags and scroll events share the path through
 * beginPull, pullBy and releasePull, while gesture_ supplies the distance, the armed action and
 * the hint's look. The primary action comes from the parameters or from the nearest ancestor on
 * which setPullSearch stored one, and is looked up when needed rather than at construction.
 */
#include "app/ui/components/common/pull_to_search.h"

#include <cmath>

#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/pull_to_refresh.h"

namespace quorvel::ui {

namespace {
// A wheel notch moves this far; a pull by wheel ends when the notches stop.
constexpr double kWheelStep = 40;
constexpr int kWheelReleaseMs = 250;
constexpr const char* kPullSearchKey = "quorvel-pull-search";
}  // namespace

void setPullSearch(Gtk::Widget& scope, std::function<void()> open) {
  // The widget owns this heap copy: the destroy function frees it when the widget is finalized or
  // a later call replaces it.
  g_object_set_data_full(G_OBJECT(scope.gobj()), kPullSearchKey,
                         new std::function<void()>(std::move(open)),
                         [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A given onPrimary wins. Otherwise the search climbs from this widget, and a stored but empty
// function is passed over in favour of one further up.
std::function<void()> PullToSearchWrapper::primary() const {
  if (params_.onPrimary) return params_.onPrimary;
  for (const Gtk::Widget* at = this; at != nullptr; at = at->get_parent()) {
    auto* open = static_cast<std::function<void()>*>(
        g_object_get_data(G_OBJECT(const_cast<Gtk::Widget*>(at)->gobj()), kPullSearchKey));
    if (open && *open) return *open;
  }
  return {};
}

PullToSearchWrapper::PullToSearchWrapper(Gtk::Widget& child, bool childScrolls,
                                         PullToSearchParams params, const CatalogHolder& catalog)
    : params_(std::move(params)), catalog_(catalog) {
  // A child said to scroll that is not itself a ScrolledWindow leaves this null and gets wrapped
  // below like any other.
  if (childScrolls) scroller_ = dynamic_cast<Gtk::ScrolledWindow*>(&child);
  if (!scroller_) {
    scroller_ = Gtk::manage(new Gtk::ScrolledWindow());
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    scroller_->add(child);
    add(*scroller_);
  } else {
    add(child);
  }
  scroller_->add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  scroller_->signal_scroll_event().connect(sigc::mem_fun(*this, &PullToSearchWrapper::onScroll),
                                           false);
  drag_ = Gtk::GestureDrag::create(*scroller_);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double, double) { pulling_ = false; });
  drag_->signal_drag_update().connect([this](double, double dy) {
    if (!pulling_ && dy > 0 && atTop()) beginPull();
    if (!pulling_) return;
    double x = 0, y = 0;
    drag_->get_offset(x, y);
    // Only a pull without distance waits here; one that has moved keeps following a drag that
    // turns sideways.
    if (std::abs(x) > std::abs(y) && gesture_.distance() == 0) return;  // sideways
    pullBy(std::max(0.0, y) - gesture_.distance());
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (pulling_) releasePull();
  });

  chip_.set_halign(Gtk::ALIGN_CENTER);
  chip_.set_valign(Gtk::ALIGN_START);
  chip_.get_style_context()->add_class("app-pull-hint");
  chipRow_.set_margin_start(12);
  chipRow_.set_margin_end(12);
  chipRow_.set_margin_top(6);
  chipRow_.set_margin_bottom(6);
  chipRow_.pack_start(icon_, false, false);
  chipRow_.pack_start(label_, false, false);
  chip_.add(chipRow_);
  chipRow_.show_all();
  chip_.set_no_show_all(true);
  add_overlay(chip_);
  set_overlay_pass_through(chip_, true);
}

bool PullToSearchWrapper::atTop() const {
  auto adj = scroller_->get_vadjustment();
  return adj->get_value() <= adj->get_lower() + 0.5;
}

// The sync step is asked once per pull, at its start, and stays unavailable when sync is not
// allowed or no callback is set.
void PullToSearchWrapper::beginPull() {
  layout::PullSyncStep step = layout::PullSyncStep::unavailable;
  if (params_.allowSync && params_.syncStep) step = params_.syncStep();
  gesture_.start(step);
  pulling_ = true;
  // Below the floating top bar, wherever the page puts the wrapper.
  topOffset_ = TopBarOverlap::overlapOf(*this);
  showHint();
}

void PullToSearchWrapper::pullBy(double delta) {
  if (!pulling_) return;
  gesture_.hold(std::max(0.0, gesture_.distance() + delta));
  showHint();
}

void PullToSearchWrapper::releasePull() {
  if (!pulling_) return;
  // Cleared before any callback runs, so a call that leads back here returns at once.
  pulling_ = false;
  wheelRelease_.disconnect();
  // The action is kept in a local and the chip updated first; the callbacks come last because they
  // may change the page that holds this wrapper.
  const layout::PullAction action = gesture_.release();
  showHint();
  if (action == layout::PullAction::sync && params_.onSync) params_.onSync();
  if (action == layout::PullAction::primary) {
    // primary() returns a copy, so the function survives even if the widget that stored it is
    // destroyed while it runs.
    if (auto open = primary()) open();
  }
}

bool PullToSearchWrapper::onScroll(GdkEventScroll* event) {
  const std::optional<PullScroll> scroll = readPullScroll(event);
  if (!scroll) return false;  // sideways
  if (scroll->stop) {
    releasePull();
    return false;
  }
  const double dy = scroll->dy;
  if (!pulling_) {
    if (dy >= 0 || !atTop()) return false;
    beginPull();
  }
  const double step = scroll->smooth ? 10 : kWheelStep;
  // Scrolling up pulls down, hence the sign: a wheel notch of -1 asks for 40 more, and one back
  // down for 40 less.
  pullBy(-dy * step);
  // The test on dy keeps a pull still at distance 0 from ending on a step that is not downward.
  if (gesture_.distance() <= 0 && dy > 0) {
    releasePull();
    return false;
  }
  // Wheel notches carry no end, and a touchpad may not send one: a pause lets the pull go.
  wheelRelease_.disconnect();
  // Bound to the wrapper: a page that replaces its content drops the wrapper, and the pause
  // must not outlive it.
  wheelRelease_ = Glib::signal_timeout().connect(
      sigc::bind_return(sigc::mem_fun(*this, &PullToSearchWrapper::releasePull), false),
      kWheelReleaseMs);
  return true;
}

// Decides whether the chip has anything to offer. Without a primary action, a gesture armed for it
// would do nothing on release, so the chip stays hidden.
bool PullToSearchWrapper::armsSomething() const {
  if (primary()) return true;
  switch (gesture_.armed()) {
    case layout::PullAction::sync:
      return true;
    case layout::PullAction::primary:
      return false;
    case layout::PullAction::nothing:
      // Before anything is armed, a sync that is available or busy is still worth announcing.
      return gesture_.syncStep() != layout::PullSyncStep::unavailable;
  }
  return false;
}

void PullToSearchWrapper::showHint() {
  const layout::PullHint hint = gesture_.hint();
  if (!hint.shown || !armsSomething()) {
    chip_.hide();
    return;
  }
  const AppLocalizations& l10n = catalog_.l10n();
  const layout::PullAction armed = gesture_.armed();
  const layout::PullSyncStep step = gesture_.syncStep();
  const bool syncIcon =
      armed == layout::PullAction::sync ||
      (armed == layout::PullAction::nothing && step != layout::PullSyncStep::unavailable);
  // A busy step covers both a sync in progress and one just finished; this callback tells them
  // apart, and without it the sync counts as finished.
  const bool running = params_.syncRunning && params_.syncRunning();
  if (syncIcon)
    icon_.setIcon(step == layout::PullSyncStep::busy && !running ? "cloud_done" : "sync");
  else
    icon_.setIcon(params_.primaryIcon);
  std::string text;
  if (armed == layout::PullAction::sync)
    text = step == layout::PullSyncStep::busy
               ? (running ? l10n.syncStatusSyncing() : l10n.pullJustSynced())
               : l10n.pullReleaseToSync();
  else if (armed == layout::PullAction::primary)
    text = params_.primaryLabel.value_or(l10n.pullReleaseToSearch());
  label_.set_text(text);
  // While nothing is armed the text is empty and the chip shows its icon alone.
  label_.set_visible(!text.empty());
  chipRow_.set_opacity(hint.contentAlpha);
  // The lift raises the chip: with an offset of 50 and a lift of 3 the margin is 55.
  chip_.set_margin_top(static_cast<int>(topOffset_ + 8 - hint.lift));
  chip_.set_opacity(hint.opacity);
  chip_.show();
}

}  // namespace quorvel::ui
