/*
 * Shows the day's and the week's agenda entries in a panel with two tabs and opens meeting links
 * from its rows. A change in tasks or events, or a new language, marks both pages stale; the shown
 * one is filled at once, the other when its tab is chosen. Filling asks DayAgenda for the entries
 * and hands them to a keyed list, whose rows each keep a copy of their entry for later clicks.
 * Opening an item closes the panel first, so that path must not use the view after the close. A
 * link's result may arrive after the view is gone and is checked against alive_.
 */
#include "app/ui/views/today_view.h"

#include <unordered_map>

#include "app/common/debug_log.h"
#include "app/common/locale/date_skeleton.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::ui {

namespace {

// Pixels reserved for the time, so that titles start at the same edge whether a row shows "09:05"
// or the dash of an entry without a time.
constexpr int kTimeWidth = 52;
constexpr double kPanelWidth = 640;
constexpr double kPanelHeightFactor = 0.85;

std::string clockText(const std::optional<DateTime>& time) {
  if (!time) return "—";
  const DateTimeFields f = time->fields();
  // Takes the tens and the units apart, so it holds for 0 to 99 only: 9 gives "09" and 42 gives
  // "42".
  auto twoDigits = [](int value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  };
  return twoDigits(f.hour) + ":" + twoDigits(f.minute);
}

// The module stands in front of the id because tasks and events share a list, and an item id alone
// need not differ between them.
std::string keyOf(const AgendaEntry& entry) {
  return std::string(backendKey(entry.module)) + ":" + entry.itemId;
}

// Tasks and notes get a glyph chosen here, the modules that break take their general icon. The
// switch has no default, so a compiler can warn when a new module is not handled.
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

// Rows are set repeatedly, so a class must be taken off as well as put on. Adding one that is
// already there changes nothing.
void setClass(Gtk::Widget& widget, const char* name, bool on) {
  auto style = widget.get_style_context();
  if (on) {
    style->add_class(name);
  } else {
    style->remove_class(name);
  }
}

}  // namespace

// Builds the fixed parts of a row without any entry; set() must follow before it shows anything
// useful.
TodayAgendaRow::TodayAgendaRow(std::function<void(const std::string& url)> join)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), onJoin_(std::move(join)) {
  get_style_context()->add_class("today-agenda-row");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(6);
  set_margin_bottom(6);
  time_.set_size_request(kTimeWidth, -1);
  time_.set_xalign(0.5);
  setLabelFont(time_, 0, 700);
  pack_start(time_, false, false);

  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  subtitle_.set_xalign(0);
  subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  subtitle_.set_single_line_mode(true);
  setLabelFont(subtitle_, 12, 400);
  // The new row is shown with show_all, which passes over the subtitle, the join button and the
  // icon; set() alone decides which of them appear.
  subtitle_.set_no_show_all(true);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);
  texts_.pack_start(subtitle_, false, false);
  pack_start(texts_, true, true);

  auto* joinContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  joinContent->pack_start(*Gtk::manage(new AppIcon("videocam", 18)), false, false);
  joinContent->pack_start(joinText_, false, false);
  join_.add(*joinContent);
  join_.set_relief(Gtk::RELIEF_NONE);
  join_.get_style_context()->add_class("app-button-text");
  join_.set_valign(Gtk::ALIGN_CENTER);
  join_.set_no_show_all(true);
  join_.signal_clicked().connect([this] {
    // Reads the entry at the click, not when the row is built, because the same row can be set to
    // another entry later.
    if (entry_.meetingUrl && onJoin_) onJoin_(*entry_.meetingUrl);
  });
  // The button is left out of the row's show_all, and its children with it, so they are shown here
  // once and set() need only toggle the button.
  joinContent->show_all();
  pack_start(join_, false, false);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  icon_.set_no_show_all(true);
  icon_.get_style_context()->add_class("app-muted");
  pack_start(icon_, false, false);
}

// Fills the row from an entry and may be called any number of times, so each class and visibility
// is set both ways. The copy in entry_ serves the join click, the spoken name and the activation
// of the row.
void TodayAgendaRow::set(const AgendaEntry& entry, const AppLocalizations& l10n) {
  entry_ = entry;
  time_.set_text(clockText(entry.time));
  setClass(time_, "app-error-text", entry.overdue);
  setClass(time_, "app-muted", !entry.overdue);
  title_.set_text(entry.title);
  setLabelFont(title_, 0, 400, entry.completed);
  setClass(title_, "app-muted", entry.completed);
  // Overdue wins over the summary: an overdue task with a summary shows the overdue text. With
  // neither, the former text stays in the label, which is hidden below.
  if (entry.overdue) {
    subtitle_.set_text(l10n.todayOverdue());
  } else if (entry.summary) {
    subtitle_.set_text(*entry.summary);
  }
  setClass(subtitle_, "app-error-text", entry.overdue);
  setClass(subtitle_, "app-muted", !entry.overdue);
  subtitle_.set_visible(entry.overdue || entry.summary.has_value());
  // The join button and the module icon share the end of the row: exactly one of them shows. A
  // link that DayAgenda does not accept as joinable leaves the icon.
  const bool joinable = entry.meetingUrl && DayAgenda::isJoinable(*entry.meetingUrl);
  joinText_.set_text(l10n.todayJoin());
  setAccessible(join_, ATK_ROLE_PUSH_BUTTON, l10n.todayJoin());
  join_.set_visible(joinable);
  icon_.setIcon(agendaIcon(entry.module));
  icon_.set_visible(!joinable);
}

// A timed entry reads as "09:05 Standup". Without a time the title stands alone, so that a screen
// reader does not speak the dash.
std::string TodayAgendaRow::spokenName() const {
  return entry_.time ? clockText(entry_.time) + " " + entry_.title : entry_.title;
}

std::shared_ptr<DialogHandle<bool>> TodayView::show(Gtk::Widget& context, TodayServices services,
                                                    TodayTab initialTab,
                                                    std::function<void()> onClosed) {
  return showPanelDialog<bool>(
      context,
      [services, initialTab](DialogHandle<bool>& handle) -> Gtk::Widget* {
        // The view holds a weak handle to its dialog, so it does not keep the dialog alive, and a
        // close request after the dialog has closed finds nothing to close.
        auto* view = Gtk::manage(
            new TodayView(services, initialTab, [weak = handle.weak()] { closeIfOpen(weak); }));
        auto* body = Gtk::manage(new DetailDialogBody(*view, kPanelWidth, kPanelHeightFactor));
        body->set_name("__today_panel__");
        return body;
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        // Runs whatever the dialog's result is; callers may leave onClosed empty.
        if (onClosed) onClosed();
      });
}

// The services parameter is moved from in the initialiser list, so stats_ reads the member
// instead. For that services_ has to be declared ahead of stats_ in the class.
TodayView::TodayView(TodayServices services, TodayTab initialTab, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      services_(std::move(services)),
      close_(std::move(close)),
      tab_(initialTab),
      stats_({&services_.tasks, services_.notes, &services_.events}, services_.catalog) {
  set_name("today-view");
  build();
  connections_.push_back(services_.tasks.addListener([this] { rebuild(); }));
  connections_.push_back(services_.events.addListener([this] { rebuild(); }));
  // A language change needs the rebuild too, since rows and day headings hold texts in the former
  // language.
  relabel(*this, services_.catalog, [this](const AppLocalizations& l10n) {
    relabelAll(l10n);
    rebuild();
  });
  // Marks the first tab, shows its page and fills it if it is still stale. This needs the pages
  // from build().
  selectTab(initialTab);
}

TodayView::~TodayView() {
  // Invalidated first, so that a link result still under way no longer reaches joinFailed(). The
  // listeners capture this and must be disconnected as well.
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
}

// Lays out the widgets once, without their texts: relabelAll() supplies those, and the header box
// stays empty until then.
void TodayView::build() {
  pack_start(header_, false, false);

  tabBar_.set_homogeneous(true);
  tabBar_.get_style_context()->add_class("today-tabs");
  tabBar_.set_margin_start(12);
  tabBar_.set_margin_end(12);
  for (TodayTab tab : {TodayTab::today, TodayTab::week}) {
    Gtk::Button& button = tabButton(tab);
    button.set_relief(Gtk::RELIEF_NONE);
    button.get_style_context()->add_class("today-tab");
    button.signal_clicked().connect([this, tab] { selectTab(tab); });
    tabBar_.pack_start(button, true, true);
  }
  pack_start(tabBar_, false, false);
  pack_start(offers_, false, false);

  todayList_.set_selection_mode(Gtk::SELECTION_NONE);
  todayList_.set_activate_on_single_click(true);
  // Puts a separator between rows but none above the first. A row that moves to the top loses its
  // header, and one that already has a separator keeps it rather than getting a new widget.
  todayList_.set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
    if (!before) {
      row->unset_header();
    } else if (!row->get_header()) {
      row->set_header(*Gtk::manage(new Gtk::Separator()));
    }
  });
  todayList_.setRowName([this](const std::string& key) {
    auto* row = dynamic_cast<TodayAgendaRow*>(todayList_.widgetFor(key));
    return row ? row->spokenName() : std::string();
  });
  todayList_.signal_row_activated().connect(
      [this](Gtk::ListBoxRow* row) { openEntry(todayList_, row); });
  todayEmpty_.set_valign(Gtk::ALIGN_CENTER);
  todayEmpty_.set_halign(Gtk::ALIGN_CENTER);
  todayEmpty_.set_margin_top(48);
  todayEmpty_.set_margin_bottom(48);
  auto* check = Gtk::manage(new AppIcon("check_circle", 48));
  check->get_style_context()->add_class("app-muted");
  todayEmpty_.pack_start(*check, false, false);
  todayEmptyText_.set_justify(Gtk::JUSTIFY_CENTER);
  todayEmptyText_.set_line_wrap(true);
  todayEmpty_.pack_start(todayEmptyText_, false, false);
  todayEmpty_.set_no_show_all(true);
  // The final show_all skips this box, so its icon and text are made visible here; fillToday()
  // then only toggles the box.
  todayEmpty_.show_all_children();
  todayPage_.pack_start(todayList_, false, false);
  todayPage_.pack_start(todayEmpty_, true, true);
  todayScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  todayScroll_.set_propagate_natural_height(true);
  todayScroll_.add(todayPage_);

  weekPage_.set_margin_start(16);
  weekPage_.set_margin_end(16);
  weekPage_.set_margin_bottom(16);
  statsTitle_.set_xalign(0);
  setLabelFont(statsTitle_, 16, 700);
  weekPage_.pack_start(statsTitle_, false, false);
  weekPage_.pack_start(stats_, false, false);
  weekPage_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  weekEmpty_.set_justify(Gtk::JUSTIFY_CENTER);
  weekEmpty_.set_line_wrap(true);
  weekEmpty_.set_margin_top(24);
  weekEmpty_.get_style_context()->add_class("app-muted");
  weekEmpty_.set_no_show_all(true);
  weekPage_.pack_start(weekEmpty_, false, false);
  weekPage_.pack_start(weekDays_, false, false);
  weekScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  weekScroll_.set_propagate_natural_height(true);
  weekScroll_.add(weekPage_);

  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  // Lets the stack take the height of the visible page instead of the taller of the two, so a
  // short day does not get the height of a full week.
  pages_.set_vhomogeneous(false);
  pages_.add(todayScroll_, "today");
  pages_.add(weekScroll_, "week");
  pack_start(pages_, true, true);
  // GtkStack accepts only a visible widget as its visible child, so the pages are shown here,
  // before selectTab() picks one.
  show_all();
}

void TodayView::relabelAll(const AppLocalizations& l10n) {
  // The header takes its texts when it is made, so a new language replaces it whole. The old one
  // is destroyed first, or the two would stand side by side.
  for (Gtk::Widget* child : header_.get_children()) gtk_widget_destroy(child->gobj());
  auto* header = Gtk::manage(new PanelDialogHeader(l10n.todayTitle(), l10n.close(), [this] {
    if (close_) close_();
  }));
  header_.pack_start(*header, true, true);
  // names[i] labels tabs_[i], so this order has to match the button that tabButton() returns for
  // each tab.
  const std::array<std::string, 2> names = {l10n.todayTabToday(), l10n.todayTabWeek()};
  for (size_t i = 0; i < tabs_.size(); ++i) {
    tabs_[i].set_label(names[i]);
    setAccessible(tabs_[i], ATK_ROLE_PAGE_TAB, names[i]);
  }
  todayEmptyText_.set_text(l10n.todayNothing());
  statsTitle_.set_text(l10n.statsTitle());
  weekEmpty_.set_text(l10n.todayNothingThisWeek());
}

// Choosing the tab already shown is harmless: the same class and page are set again, and nothing
// is filled unless it is stale.
void TodayView::selectTab(TodayTab tab) {
  tab_ = tab;
  for (TodayTab each : {TodayTab::today, TodayTab::week})
    setClass(tabButton(each), "selected", each == tab);
  pages_.set_visible_child(tab == TodayTab::today ? "today" : "week");
  refreshShown();
}

void TodayView::rebuild() {
  // Only the shown page is built; the other one when it is first shown again.
  todayStale_ = weekStale_ = true;
  refreshShown();
}

// Clears the flag of the page it fills and leaves the other. Three task changes while today is
// shown fill today three times, but the week once, when its tab is chosen.
void TodayView::refreshShown() {
  if (tab_ == TodayTab::today && todayStale_) {
    todayStale_ = false;
    fillToday();
  } else if (tab_ == TodayTab::week && weekStale_) {
    weekStale_ = false;
    fillWeek();
  }
}

void TodayView::fillToday() {
  // One reading of the clock serves both uses below, so the day and the moment cannot fall on
  // different sides of midnight.
  const DateTime now = DateTime::now();
  const std::vector<AgendaEntry> today =
      DayAgenda::forDay(now, services_.events.allEvents(), now, services_.tasks.allTasks());
  fill(todayList_, today);
  todayList_.set_visible(!today.empty());
  todayEmpty_.set_visible(today.empty());
}

void TodayView::fillWeek() {
  const DateTime now = DateTime::now();
  const std::vector<AgendaDay> week =
      DayAgenda::forWeek(services_.events.allEvents(), now, now, services_.tasks.allTasks());
  // Sections are reused while the days match position by position, which keeps their rows. After
  // midnight the first key differs and the loop stops there.
  bool sameDays = days_.size() == week.size();
  for (size_t i = 0; sameDays && i < week.size(); ++i)
    sameDays = days_[i].key == week[i].day.toDayString();
  if (!sameDays) {
    // A new day (or the first build): the sections are made again for the seven days.
    for (Gtk::Widget* child : weekDays_.get_children()) gtk_widget_destroy(child->gobj());
    // days_ holds plain pointers to the widgets just destroyed, so it is emptied before new
    // sections are added.
    days_.clear();
    for (const AgendaDay& day : week) days_.push_back(makeDaySection(day.day.toDayString()));
  }
  bool anything = false;
  const std::string& language = services_.catalog.language();
  for (size_t i = 0; i < week.size(); ++i) {
    const bool shown = !week[i].entries.empty();
    anything = anything || shown;
    days_[i].heading->set_text(formatDateSkeleton(week[i].day, "MMMEd", language));
    days_[i].heading->set_visible(shown);
    days_[i].list->set_visible(shown);
    // Days without entries are filled too: their section is hidden, but rows from an earlier fill
    // must still go.
    fill(*days_[i].list, week[i].entries);
  }
  weekEmpty_.set_visible(!anything);
}

// Makes the heading and list of a day and appends them to weekDays_, so calls must come in day
// order. Both stay hidden until fillWeek() finds entries.
TodayView::DaySection TodayView::makeDaySection(std::string key) {
  DaySection section{std::move(key)};
  section.heading = Gtk::manage(new Gtk::Label());
  section.heading->set_xalign(0);
  section.heading->set_margin_top(12);
  setLabelFont(*section.heading, 0, 600);
  section.heading->set_no_show_all(true);
  section.list = Gtk::manage(new KeyedList());
  // The handlers capture the list widget, not the section, which is a local value that the caller
  // moves into days_.
  KeyedList* list = section.list;
  list->set_selection_mode(Gtk::SELECTION_NONE);
  list->set_activate_on_single_click(true);
  list->set_no_show_all(true);
  list->setRowName([list](const std::string& key) {
    auto* row = dynamic_cast<TodayAgendaRow*>(list->widgetFor(key));
    return row ? row->spokenName() : std::string();
  });
  list->signal_row_activated().connect(
      [this, list](Gtk::ListBoxRow* row) { openEntry(*list, row); });
  weekDays_.pack_start(*section.heading, false, false);
  weekDays_.pack_start(*list, false, false);
  return section;
}

void TodayView::fill(KeyedList& list, const std::vector<AgendaEntry>& entries) {
  std::vector<std::string> keys;
  // Points into the caller's entries, and the setter below captures the map by reference. Both are
  // good only while update() runs, so the list must not keep that callback.
  std::unordered_map<std::string, const AgendaEntry*> byKey;
  keys.reserve(entries.size());
  for (const AgendaEntry& entry : entries) {
    keys.push_back(keyOf(entry));
    byKey.emplace(keys.back(), &entry);
  }
  const AppLocalizations& l10n = services_.catalog.l10n();
  list.update(
      keys,
      [this](const std::string&) -> Gtk::Widget* {
        auto* row = Gtk::manage(new TodayAgendaRow([this](const std::string& url) { join(url); }));
        row->show_all();
        return row;
      },
      [&byKey, &l10n](Gtk::Widget& widget, const std::string& key) {
        // The cast holds because the callback above makes nothing but TodayAgendaRow.
        static_cast<TodayAgendaRow&>(widget).set(*byKey.at(key), l10n);
      });
  // A row may now be first, or no longer first, without having changed itself, so the separators
  // are worked out again.
  list.invalidate_headers();
}

void TodayView::openEntry(const KeyedList& list, Gtk::ListBoxRow* row) {
  if (!row) return;
  auto* agendaRow = dynamic_cast<TodayAgendaRow*>(list.widgetFor(list.keyOf(*row)));
  if (!agendaRow) return;
  // Entry and navigation are taken before the close, which can destroy the row and this view;
  // after it, only these locals are used.
  const AgendaEntry entry = agendaRow->entry();
  NavigationProvider& navigation = services_.navigation;
  // The panel goes first; the main view then opens the item over the page.
  if (close_) close_();
  navigation.openItem(entry.module, entry.itemId);
}

void TodayView::join(const std::string& url) {
  // The local share keeps the opener alive during the call, even if the view and its services go
  // meanwhile.
  const std::shared_ptr<UrlOpenerFacade> opener = services_.opener;
  if (!opener) {
    joinFailed();
    return;
  }
  try {
    opener->openUrl(
        std::string(trimUnicode(url)),
        [watch = alive_.watch(), this](std::optional<UrlOpenerFacade::Failure> failure) {
          // The watch is asked before this is touched, since the result may come after the panel
          // has closed. Success needs no message.
          if (failure && watch.alive()) joinFailed();
        });
  } catch (const std::exception& error) {
    // An exception while opening gets the same message as a reported failure; its text goes to the
    // debug log only.
    debugLog(std::string("a meeting link did not open: ") + error.what());
    joinFailed();
  }
}

void TodayView::joinFailed() {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  // Earlier messages are dropped, so that repeated failed clicks do not queue up.
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = services_.catalog.l10n().todayJoinFailed()});
}

// Gives the heading and list of the days that have entries. It reads each list's own visible flag,
// so it also works while the other tab is shown, but is empty until the week has been filled once.
// The pointers last until the sections are remade.
std::vector<std::pair<std::string, KeyedList*>> TodayView::weekDays() const {
  std::vector<std::pair<std::string, KeyedList*>> shown;
  for (const DaySection& day : days_) {
    if (day.list->get_visible()) shown.emplace_back(day.heading->get_text(), day.list);
  }
  return shown;
}

}  // namespace quorvel::ui
