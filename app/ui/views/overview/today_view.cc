/*
 * Shows the agenda of today and of the week on two tabs, with offers for invitations and the
 * weekly review above them. Changes in tasks, events or language reach rebuild(), which marks both
 * pages stale and fills the shown one; the other waits for selectTab(). A fill turns agenda
 * entries into a map by key and an ordered key list, and the virtual lists call makeRow() and
 * setRow() with a key to create and fill widgets. The maps must therefore be complete before
 * setKeys() is called. Opening an entry closes the panel first and then navigates.
 */
#include "app/ui/views/overview/today_view.h"

#include <unordered_map>

#include "app/common/debug_log.h"
#include "app/common/locale/date_skeleton.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/overview/weekly_review.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::ui {

namespace {

// A common width for the time column, so titles start at the same place whether a row shows a time
// or the dash.
constexpr int kTimeWidth = 52;
// Every row of a page, a day's heading too: room for the title, its second line and Join.
constexpr int kRowHeight = 56;
// show() passes this width and the height factor both to the panel body and to the calculation of
// the first page's height; the two uses have to agree.
constexpr double kPanelWidth = 640;
constexpr double kPanelHeightFactor = 0.85;
// Dividers show on the panel's translucent, tinted surface in every theme.
constexpr double kDividerAlpha = 0.12;

// Hour and minute with leading zeros, whatever the language: five past nine gives "09:05". The
// digit arithmetic holds for 0 to 99, which covers both fields.
std::string clockText(const std::optional<DateTime>& time) {
  if (!time) return "—";
  const DateTimeFields f = time->fields();
  auto twoDigits = [](int value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  };
  return twoDigits(f.hour) + ":" + twoDigits(f.minute);
}

// The module is part of the key, so a task and an event with the same id stay two rows.
std::string keyOf(const AgendaEntry& entry) {
  return std::string(backendKey(entry.module)) + ":" + entry.itemId;
}

// The modules that fall through are named one by one with no default, which lets a compiler with
// switch warnings point at a module added later.
const char* agendaIcon(AppModule module) {
  switch (module) {
    case AppModule::tasks:
      return "add_task";
    case AppModule::notes:
      return "note";
    case AppModule::documents:
    case AppModule::events:
    case AppModule::scratchpad:
      break;
  }
  return moduleIconName(module);
}

// An offer of the panel: a flat button on a rounded tile of the primary container colour (the
// tertiary one when asked).
class OfferTile : public Gtk::Button {
 public:
  // `icon`, then `content`, then a chevron; a tap runs `open`. Hidden until shown.
  OfferTile(const char* icon, Gtk::Widget& content, std::function<void()> open,
            bool tertiary = false)
      : tertiary_(tertiary) {
    set_relief(Gtk::RELIEF_NONE);
    set_margin_start(12);
    set_margin_end(12);
    auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    tile->set_margin_top(6);
    tile->set_margin_bottom(6);
    tile->pack_start(*Gtk::manage(new AppIcon(icon, 24)), false, false);
    tile->pack_start(content, true, true);
    tile->pack_start(*Gtk::manage(new AppIcon("chevron_right", 24)), false, false);
    add(*tile);
    signal_clicked().connect(std::move(open));
    // The parents' show_all() skips a button flagged as below and so never reaches its content,
    // which is why the tile is shown here. The owner then shows or hides the button alone.
    tile->show_all();
    set_no_show_all(true);
  }

 protected:
  // Fills the rounded background first and lets the button draw over it; the other way round the
  // fill would cover icons and text. The colour is read at each draw, so nothing has to be renewed
  // when the theme changes.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& scheme = UiTheme::instance().theme().colorScheme;
    setSourceArgb(cr, tertiary_ ? scheme.tertiaryContainer : scheme.primaryContainer);
    roundedRectPath(cr, get_allocated_width(), get_allocated_height(), 12, 12);
    cr->fill();
    return Gtk::Button::on_draw(cr);
  }

 private:
  bool tertiary_;
};

// A row can be filled more than once, so a class has to be taken away as well as given. GTK
// ignores adding a class twice or removing an absent one.
void setClass(Gtk::Widget& widget, const char* name, bool on) {
  auto style = widget.get_style_context();
  if (on) {
    style->add_class(name);
  } else {
    style->remove_class(name);
  }
}

}  // namespace

TodayAgendaRow::TodayAgendaRow(std::function<void(const std::string& url)> join)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), onJoin_(std::move(join)) {
  get_style_context()->add_class("today-agenda-row");
  // No margin above or below: the list gives every row exactly its fixed height.
  set_margin_start(12);
  set_margin_end(12);
  time_.set_size_request(kTimeWidth, -1);
  time_.set_xalign(0.5);
  setLabelFont(time_, 0, 700);
  pack_start(time_, false, false);

  ellipsizeEnd(title_);
  title_.set_single_line_mode(true);
  ellipsizeEnd(subtitle_);
  subtitle_.set_single_line_mode(true);
  setLabelFont(subtitle_, 12, 400);
  // set() decides whether the second line and the icon show, so the show_all() in makeRow() has to
  // leave both alone.
  subtitle_.set_no_show_all(true);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);
  texts_.pack_start(subtitle_, false, false);
  pack_start(texts_, true, true);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  icon_.set_no_show_all(true);
  icon_.get_style_context()->add_class("app-muted");
  pack_start(icon_, false, false);
}

// Creates the button and its label on the first call and returns the same button afterwards, so a
// row that never had a joinable link carries no extra widgets. joinText_ can be used once this has
// run, which set() relies on.
Gtk::Button& TodayAgendaRow::joinButton() {
  if (join_) return *join_;
  join_ = Gtk::manage(new Gtk::Button());
  joinText_ = Gtk::manage(new Gtk::Label());
  auto* joinContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  joinContent->pack_start(*Gtk::manage(new AppIcon("videocam", 18)), false, false);
  joinContent->pack_start(*joinText_, false, false);
  join_->add(*joinContent);
  join_->set_relief(Gtk::RELIEF_NONE);
  join_->get_style_context()->add_class("app-button-text");
  join_->set_valign(Gtk::ALIGN_CENTER);
  join_->set_no_show_all(true);
  join_->signal_clicked().connect([this] {
    // The link is read from entry_ at the click, so a row that has since been given another entry
    // opens that entry's link.
    if (entry_.meetingUrl && onJoin_) onJoin_(*entry_.meetingUrl);
  });
  joinContent->show_all();
  // Where the module icon would be: after the texts.
  pack_start(*join_, false, false);
  // Time and texts hold places 0 and 1, so 2 puts the button just before the icon; set() shows one
  // of these two and hides the other.
  reorder_child(*join_, 2);
  return *join_;
}

// Overwrites what an earlier entry may have left: each class and visibility is set both ways. With
// neither an overdue note nor a summary the subtitle keeps its old text but is hidden.
void TodayAgendaRow::set(const AgendaEntry& entry, const AppLocalizations& l10n) {
  entry_ = entry;
  time_.set_text(clockText(entry.time));
  setClass(time_, "app-error-text", entry.overdue);
  setClass(time_, "app-muted", !entry.overdue);
  title_.set_text(entry.title);
  setLabelFont(title_, 0, 400, entry.completed);
  setClass(title_, "app-muted", entry.completed);
  // Overdue wins over the summary, which is then not shown.
  if (entry.overdue) {
    subtitle_.set_text(l10n.todayOverdue());
  } else if (entry.summary) {
    subtitle_.set_text(*entry.summary);
  }
  setClass(subtitle_, "app-error-text", entry.overdue);
  setClass(subtitle_, "app-muted", !entry.overdue);
  subtitle_.set_visible(entry.overdue || entry.summary.has_value());
  const bool joinable = entry.meetingUrl && DayAgenda::isJoinable(*entry.meetingUrl);
  // An existing button is handled even for an entry that cannot be joined, or the one from the
  // previous entry would stay visible.
  if (joinable || join_) {
    Gtk::Button& join = joinButton();
    joinText_->set_text(l10n.todayJoin());
    setAccessible(join, ATK_ROLE_PUSH_BUTTON, l10n.todayJoin());
    join.set_visible(joinable);
  }
  icon_.setIcon(agendaIcon(entry.module));
  icon_.set_visible(!joinable);
}

// The divider takes no room of its own, so a redraw is enough and no new layout is asked for.
void TodayAgendaRow::setDivider(bool divider) {
  if (divider == divider_) return;
  divider_ = divider;
  queue_draw();
}

bool TodayAgendaRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The children are drawn first, then the line along the top edge, so that none of them covers
  // it.
  Gtk::Box::on_draw(cr);
  if (divider_) {
    // Inside the row's fixed height: the list counts on every row being exactly that tall.
    setSourceArgb(
        cr, color::withAlpha(UiTheme::instance().theme().colorScheme.onSurface, kDividerAlpha));
    cr->rectangle(0, 0, get_allocated_width(), 1);
    cr->fill();
  }
  return false;
}

// Leaves the time out when there is none, so the dash of the time column is not read aloud.
std::string TodayAgendaRow::spokenName() const {
  return entry_.time ? clockText(entry_.time) + " " + entry_.title : entry_.title;
}

std::shared_ptr<DialogHandle<bool>> TodayView::show(Gtk::Widget& context, TodayServices services,
                                                    TodayTab initialTab,
                                                    std::function<void()> onClosed) {
  // context is captured by reference, so the builder has to run while that widget still exists.
  return showPanelDialog<bool>(
      context,
      [services, initialTab, &context](DialogHandle<bool>& handle) -> Gtk::Widget* {
        // The panel's height limit bounds what a page shows in its first frame.
        const Gtk::Widget* top = context.get_toplevel();
        // get_toplevel() returns the topmost ancestor even when that is not a window, hence the
        // second check. Without a window the height stays 0 and the constructor sets no first page
        // height.
        const double firstPage =
            top && top->get_is_toplevel()
                ? layout::detail_sheet::constraints(top->get_width(), top->get_height(),
                                                      kPanelHeightFactor, kPanelWidth)
                      .maxHeight
                : 0;
        auto* view = Gtk::manage(new TodayView(
            services, initialTab, [weak = handle.weak()] { closeIfOpen(weak); }, firstPage));
        auto* body = Gtk::manage(new DetailDialogBody(*view, kPanelWidth, kPanelHeightFactor));
        body->set_name("__today_panel__");
        return body;
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        if (onClosed) onClosed();
      });
}

// The callbacks of each list name that page's own rows, todayRows_ or weekRows_, which is how one
// makeRow() and one setRow() serve both lists.
TodayView::TodayView(TodayServices services, TodayTab initialTab, std::function<void()> close,
                     double firstPageHeight)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      services_(std::move(services)),
      tasks_(services_.tasks),
      close_(std::move(close)),
      tab_(initialTab),
      todayList_(
          kRowHeight, [this](const std::string& key) { return makeRow(todayRows_, key); },
          [this](Gtk::Widget& row, const std::string& key) { setRow(todayRows_, row, key); }),
      stats_({&services_.tasks, services_.notes, &services_.events, &tasks_}, services_.catalog),
      weekList_(
          kRowHeight, [this](const std::string& key) { return makeRow(weekRows_, key); },
          [this](Gtk::Widget& row, const std::string& key) { setRow(weekRows_, row, key); }) {
  set_name("today-view");
  if (firstPageHeight > 0) {
    todayList_.setFirstPageHeight(firstPageHeight);
    weekList_.setFirstPageHeight(firstPageHeight);
  }
  // Has to come before the listeners and relabel(): the update methods they call go through
  // reviewOffer_ and invitationsOffer_, which are set in build().
  build();
  // The pages are filled from tasks_.all(), so it is tasks_ that is listened to and not
  // services_.tasks.
  connections_.push_back(tasks_.addListener([this] { rebuild(); }));
  connections_.push_back(services_.events.addListener([this] { rebuild(); }));
  // Settings and invitations are optional. Their changes touch an offer and not the agenda, so no
  // page is marked stale.
  if (services_.settings)
    connections_.push_back(services_.settings->addListener([this] { updateReviewOffer(); }));
  if (services_.invitations) {
    connections_.push_back(
        services_.invitations->addListener([this] { updateInvitationsOffer(); }));
  }
  relabel(*this, services_.catalog, [this](const AppLocalizations& l10n) {
    relabelAll(l10n);
    rebuild();
  });
  // A GtkStack switches by name only to a child that is visible, so this has to follow the
  // show_all() in build(). It also fills the page if that is still stale.
  selectTab(initialTab);
}

// A link may still be opening when the panel goes. Invalidating alive_ makes the pending callback
// in join() leave this view alone; the listeners capture this too and are cut for the same reason.
TodayView::~TodayView() {
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
}

// Puts the widgets together once, in their order on screen. Texts that depend on the language come
// from relabelAll(), the rows from the fill methods.
void TodayView::build() {
  pack_start(header_, false, false);

  tabBar_.set_homogeneous(true);
  tabBar_.set_margin_start(12);
  tabBar_.set_margin_end(12);
  setAccessible(tabBar_, ATK_ROLE_PAGE_TAB_LIST, "");
  for (TodayTab tab : {TodayTab::today, TodayTab::week}) {
    PageTab& button = tabButton(tab);
    button.signal_clicked().connect([this, tab] { selectTab(tab); });
    tabBar_.pack_start(button, true, true);
  }
  // The tabs stand on a divider.
  auto* tabs = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  tabs->pack_start(tabBar_, false, false);
  auto* underTabs = Gtk::manage(new Gtk::Separator());
  underTabs->get_style_context()->add_class("app-divider");
  underTabs->set_margin_start(12);
  underTabs->set_margin_end(12);
  tabs->pack_start(*underTabs, false, false);
  pack_start(*tabs, false, false);

  // Packed into offers_ ahead of the review tile, so pending invitations stand above it.
  buildInvitationsOffer();
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  reviewTitle_.set_xalign(0);
  wrapLeft(reviewHint_);
  texts->pack_start(reviewTitle_, false, false);
  texts->pack_start(reviewHint_, false, false);
  reviewOffer_ = Gtk::manage(new OfferTile("fact_check", *texts, [this] {
    if (services_.openWeeklyReview) services_.openWeeklyReview(*this);
  }));
  offers_.pack_start(*reviewOffer_, false, false);
  pack_start(offers_, false, false);

  setUpList(todayList_, todayRows_);
  todayEmpty_.set_valign(Gtk::ALIGN_CENTER);
  todayEmpty_.set_halign(Gtk::ALIGN_CENTER);
  todayEmpty_.set_margin_top(48);
  todayEmpty_.set_margin_bottom(48);
  auto* check = Gtk::manage(new AppIcon("check_circle", 48));
  check->get_style_context()->add_class("app-muted");
  todayEmpty_.pack_start(*check, false, false);
  wrapCentred(todayEmptyText_);
  todayEmpty_.pack_start(todayEmptyText_, false, false);
  // The final show_all() skips the flagged box and all in it, so the children are shown separately
  // here; fillToday() then has to toggle the box alone.
  todayEmpty_.set_no_show_all(true);
  todayEmpty_.show_all_children();
  todayPage_.pack_start(todayList_, true, true);
  todayPage_.pack_start(todayEmpty_, true, true);

  statsTitle_.set_margin_start(16);
  statsTitle_.set_margin_end(16);
  stats_.set_margin_start(16);
  stats_.set_margin_end(16);
  statsTitle_.set_xalign(0);
  setLabelFont(statsTitle_, 16, 700);
  weekLeading_.set_margin_bottom(8);
  weekLeading_.pack_start(statsTitle_, false, false);
  weekLeading_.pack_start(stats_, false, false);
  auto* underNumbers = Gtk::manage(new Gtk::Separator());
  underNumbers->get_style_context()->add_class("app-divider");
  weekLeading_.pack_start(*underNumbers, false, false);
  wrapCentred(weekEmpty_);
  weekEmpty_.set_margin_top(16);
  weekEmpty_.set_margin_bottom(16);
  weekEmpty_.get_style_context()->add_class("app-muted");
  weekEmpty_.set_no_show_all(true);
  // Belongs to the list's leading part, under the statistics, so these stay in view for a week
  // without entries.
  weekLeading_.pack_start(weekEmpty_, false, false);
  weekLeading_.show_all();
  setUpList(weekList_, weekRows_);
  weekList_.setLeading(weekLeading_);
  weekList_.set_margin_bottom(16);
  weekPage_.pack_start(weekList_, true, true);

  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  // Lets the stack ask for the height of the shown page instead of the taller of the two.
  pages_.set_vhomogeneous(false);
  pages_.add(todayPage_, "today");
  pages_.add(weekPage_, "week");
  pack_start(pages_, true, true);
  show_all();
}

// The header is given its texts when it is made, so a new language means a new header. Row texts
// and the week's dates are not touched here; the caller runs rebuild() next for those.
void TodayView::relabelAll(const AppLocalizations& l10n) {
  for (Gtk::Widget* child : header_.get_children()) gtk_widget_destroy(child->gobj());
  auto* header = Gtk::manage(new PanelDialogHeader(l10n.todayTitle(), l10n.close(), [this] {
    if (close_) close_();
  }));
  header_.pack_start(*header, true, true);
  const std::array<std::string, 2> names = {l10n.todayTabToday(), l10n.todayTabWeek()};
  // names and tabs_ are matched by index and have to list the tabs in the same order.
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i].setName(names[i]);
  const color::Argb onTile = UiTheme::instance().theme().colorScheme.onPrimaryContainer;
  reviewTitle_.set_text(l10n.weeklyReviewStart());
  styleLabel(reviewTitle_, 0, onTile, false, true);
  reviewHint_.set_text(l10n.weeklyReviewStartHint());
  styleLabel(reviewHint_, 12, onTile);
  setAccessible(*reviewOffer_, ATK_ROLE_PUSH_BUTTON, l10n.weeklyReviewStart());
  updateInvitationsOffer();
  todayEmptyText_.set_text(l10n.todayNothing());
  statsTitle_.set_text(l10n.statsTitle());
  weekEmpty_.set_text(l10n.todayNothingThisWeek());
}

// A page filled earlier and not stale since is shown as it stands; otherwise refreshShown() fills
// it now.
void TodayView::selectTab(TodayTab tab) {
  tab_ = tab;
  for (TodayTab each : {TodayTab::today, TodayTab::week}) tabButton(each).setSelected(each == tab);
  pages_.set_visible_child(tab == TodayTab::today ? "today" : "week");
  refreshShown();
}

// A task changed while the today tab is open refills that page at once and leaves weekStale_ set
// until the week tab is selected. The review offer is looked at here too, since it depends on the
// current time.
void TodayView::rebuild() {
  // Only the shown page is built; the other one when it is first shown again.
  todayStale_ = weekStale_ = true;
  updateReviewOffer();
  refreshShown();
}

// The tile needs settings, a callback that opens the review and a yes from isOffered(); it is
// hidden when one of them is missing.
void TodayView::updateReviewOffer() {
  AppSettingsProvider* settings = services_.settings;
  const bool offered =
      settings && services_.openWeeklyReview &&
      WeeklyReview::isOffered(settings->lastWeeklyReviewAt(), DateTime::now(),
                              settings->weeklyReviewDay());
  reviewOffer_->set_visible(offered);
}

void TodayView::buildInvitationsOffer() {
  invitationsText_.set_xalign(0);
  invitationsOffer_ = Gtk::manage(new OfferTile(
      "mark_email_unread", invitationsText_,
      [this] {
        if (services_.openInvitations) services_.openInvitations(*this);
      },
      true));
  offers_.pack_start(*invitationsOffer_, false, false);
}

// The count is part of the text, so this runs when the invitations change and again when the
// language does. With no provider, no callback or a count of 0 the tile is hidden and its old text
// left in place.
void TodayView::updateInvitationsOffer() {
  const size_t count = services_.invitations ? services_.invitations->count() : 0;
  const bool offered = count > 0 && services_.openInvitations;
  invitationsOffer_->set_visible(offered);
  if (!offered) return;
  const AppLocalizations& l10n = services_.catalog.l10n();
  invitationsText_.set_text(l10n.invitationsPending(static_cast<int64_t>(count)));
  styleLabel(invitationsText_, 0,
             UiTheme::instance().theme().colorScheme.onTertiaryContainer, false, true);
  setAccessible(*invitationsOffer_, ATK_ROLE_PUSH_BUTTON, invitationsText_.get_text());
}

void TodayView::refreshShown() {
  if (tab_ == TodayTab::today && todayStale_) {
    todayStale_ = false;
    fillToday();
  } else if (tab_ == TodayTab::week && weekStale_) {
    weekStale_ = false;
    fillWeek();
  }
}

// The handlers keep references to the list and to rows, so both have to live as long as the list
// can raise its signals. The callers pass members of this view.
void TodayView::setUpList(VirtualKeyedList& list, const PageRows& rows) {
  // The page grows with its rows up to the panel's limit, which is known from the row height
  // alone: the rows out of view are never made, let alone measured.
  list.set_propagate_natural_height(true);
  KeyedList& shown = list.list();
  shown.set_selection_mode(Gtk::SELECTION_NONE);
  shown.set_activate_on_single_click(true);
  // If widgetFor() has no widget to give, both casts yield null and the name is empty.
  shown.setRowName([&list](const std::string& key) {
    Gtk::Widget* widget = list.widgetFor(key);
    if (auto* row = dynamic_cast<TodayAgendaRow*>(widget)) return row->spokenName();
    if (auto* heading = dynamic_cast<Gtk::Label*>(widget)) return std::string(heading->get_text());
    return std::string();
  });
  shown.signal_row_activated().connect([this, &shown, &rows](Gtk::ListBoxRow* row) {
    if (row) openEntry(rows, shown.keyOf(*row));
  });
}

// Chooses the kind of widget by whether the key is a heading; the content follows in setRow().
// fillToday() adds no headings, so the today list is made of agenda rows alone.
Gtk::Widget* TodayView::makeRow(const PageRows& rows, const std::string& key) {
  if (rows.headings.contains(key)) {
    auto* heading = Gtk::manage(new Gtk::Label());
    heading->set_xalign(0);
    heading->set_yalign(0.75);  // near the day's rows below it
    heading->set_margin_start(16);
    setLabelFont(*heading, 0, 600);
    return heading;
  }
  auto* row = Gtk::manage(new TodayAgendaRow([this](const std::string& url) { join(url); }));
  row->show_all();
  return row;
}

// Tells the two kinds of widget apart by their type. A key that is not in the map leaves the
// widget's content as it is.
void TodayView::setRow(const PageRows& rows, Gtk::Widget& widget, const std::string& key) const {
  if (auto* row = dynamic_cast<TodayAgendaRow*>(&widget)) {
    if (auto entry = rows.entries.find(key); entry != rows.entries.end())
      row->set(entry->second, services_.catalog.l10n());
    // The today page's rows are divided; a day's rows on the week page are not.
    const auto& keys = todayList_.keys();
    // The address of rows tells which page is being filled. The line is drawn at a row's top, so
    // the first key goes without: for keys a, b and c it shows on b and c.
    row->setDivider(&rows == &todayRows_ && !keys.empty() && key != keys.front());
  } else if (auto* heading = dynamic_cast<Gtk::Label*>(&widget)) {
    if (auto text = rows.headings.find(key); text != rows.headings.end())
      heading->set_text(text->second);
  }
}

void TodayView::fillToday() {
  // One reading of the clock serves both time arguments of forDay(), so they cannot fall on
  // different sides of midnight.
  const DateTime now = DateTime::now();
  std::vector<AgendaEntry> today =
      DayAgenda::forDay(now, services_.events.allEvents(), now, tasks_.all());
  todayRows_.entries.clear();
  todayRows_.entries.reserve(today.size());
  std::vector<std::string> keys;
  keys.reserve(today.size());
  for (AgendaEntry& entry : today) {
    // The key is built before the entry is moved into the map, because keyOf() reads the entry.
    keys.push_back(keyOf(entry));
    todayRows_.entries.emplace(keys.back(), std::move(entry));
  }
  todayList_.setKeys(std::move(keys));
  // Moving the entries out leaves the vector's length alone, so today.empty() still tells whether
  // there were any. Either the list or the empty note is shown.
  todayList_.set_visible(!today.empty());
  todayEmpty_.set_visible(today.empty());
}

// Lays the week out as one flat key list: a day with entries gives its heading key, then the keys
// of its entries, in the order forWeek() returned them. weekDays_ keeps the same rows grouped by
// day.
void TodayView::fillWeek() {
  const DateTime now = DateTime::now();
  std::vector<AgendaDay> week =
      DayAgenda::forWeek(services_.events.allEvents(), now, now, tasks_.all());
  const std::string& language = services_.catalog.language();
  weekRows_.entries.clear();
  weekRows_.headings.clear();
  weekDays_.clear();
  std::vector<std::string> keys;
  for (AgendaDay& day : week) {
    if (day.entries.empty()) continue;
    // A row's key carries its day: an entry across midnight is shown on both days.
    const std::string dayKey = day.day.toDayString();
    // "MMMEd" is an ICU skeleton for weekday, short month and day; the language sets their order,
    // as in "Fri, May 3" for English.
    WeekDay shown{formatDateSkeleton(day.day, "MMMEd", language), {}};
    keys.push_back(dayKey);
    weekRows_.headings.emplace(dayKey, shown.heading);
    for (AgendaEntry& entry : day.entries) {
      keys.push_back(dayKey + "/" + keyOf(entry));
      weekRows_.entries.emplace(keys.back(), std::move(entry));
      shown.keys.push_back(keys.back());
    }
    weekDays_.push_back(std::move(shown));
  }
  weekList_.setKeys(std::move(keys));
  weekEmpty_.set_visible(weekDays_.empty());
}

void TodayView::openEntry(const PageRows& rows, const std::string& key) {
  auto found = rows.entries.find(key);
  if (found == rows.entries.end()) return;  // a day's heading
  // A copy, since closing may destroy the view along with the map that found points into. The
  // navigation reference is taken beforehand for the same reason.
  const AgendaEntry entry = found->second;
  NavigationProvider& navigation = services_.navigation;
  // The panel goes first; the main view then opens the item over the page.
  if (close_) close_();
  navigation.openItem(entry.module, entry.itemId);
}

// A missing opener, an exception and a failure reported later all end in the same message to the
// user.
void TodayView::join(const std::string& url) {
  // The local copy keeps the opener alive for the length of the call, even if the view should go
  // away meanwhile.
  const std::shared_ptr<UrlOpenerFacade> opener = services_.opener;
  if (!opener) {
    joinFailed();
    return;
  }
  try {
    opener->openUrl(
        std::string(trimUnicode(url)),
        [watch = alive_.watch(), this](std::optional<UrlOpenerFacade::Failure> failure) {
          // The answer may come after the panel has closed, so this is used only once the watch
          // confirms that the view still exists.
          if (failure && watch.alive()) joinFailed();
        });
  } catch (const std::exception& error) {
    debugLog(std::string("a meeting link did not open: ") + error.what());
    joinFailed();
  }
}

// Without an overlay around this widget there is nowhere to put the message and nothing is shown.
// Earlier messages are cleared first, so repeated taps on a failing link do not line up one after
// another.
void TodayView::joinFailed() {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = services_.catalog.l10n().todayJoinFailed()});
}

}  // namespace quorvel::ui
