#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/providers/overview/day_agenda.h"
#include "app/providers/tasks/all_tasks_snapshot.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/gentle_stats_card.h"
#include "app/ui/components/common/keyed_list.h"
#include "app/ui/components/common/page_tab.h"

namespace quorvel {
class AppSettingsProvider;
class EventsProvider;
class InvitationsProvider;
class NavigationProvider;
class NotesProvider;
class TasksProvider;
class UrlOpenerFacade;
}  // namespace quorvel

namespace quorvel::ui {

enum class TodayTab { today, week };

// What the Today panel reads and where it sends the user.
struct TodayServices {
  TasksProvider& tasks;
  EventsProvider& events;
  NavigationProvider& navigation;
  const CatalogHolder& catalog;
  // The week's numbers; without it the card stays empty.
  NotesProvider* notes = nullptr;
  // Opens meeting links in the desktop's browser; without one a link cannot be opened.
  std::shared_ptr<UrlOpenerFacade> opener = nullptr;
  // The review day and the last review; without them the weekly review is not offered.
  AppSettingsProvider* settings = nullptr;
  // Opens the weekly review page above the panel.
  std::function<void(Gtk::Widget& context)> openWeeklyReview = nullptr;
  // The invitations waiting for an answer, and their page above the panel; without them the
  // offer is not shown.
  InvitationsProvider* invitations = nullptr;
  std::function<void(Gtk::Widget& context)> openInvitations = nullptr;
};

// One agenda line: the time (or a dash), the title with the overdue mark or the summary under it,
// and Join for a meeting link, else the module's icon.
class TodayAgendaRow : public Gtk::Box {
 public:
  explicit TodayAgendaRow(std::function<void(const std::string& url)> join);
  void set(const AgendaEntry& entry, const AppLocalizations& l10n);
  // A 1-px divider along the top, between this row and the one above.
  void setDivider(bool divider);
  bool divider() const { return divider_; }
  const AgendaEntry& entry() const { return entry_; }
  // What assistive technology reads: the time and the title.
  std::string spokenName() const;

  Gtk::Label& timeLabel() { return time_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& subtitleLabel() { return subtitle_; }
  // Made when first asked for: most rows never show it.
  Gtk::Button& joinButton();
  AppIcon& moduleIcon() { return icon_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  AgendaEntry entry_;
  bool divider_ = false;
  std::function<void(const std::string&)> onJoin_;
  Gtk::Label time_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Button* join_ = nullptr;
  Gtk::Label* joinText_ = nullptr;
  AppIcon icon_{"event", 18};
};

// The Today panel: today's agenda and the coming seven days with the past week's numbers. It
// keeps nothing: every holder notification builds it again from the holders' lists (the page not
// shown when it is next shown). A long-used account has hundreds of entries a day, so the pages
// are virtual lists of one row height: only the rows in view have widgets.
class TodayView : public Gtk::Box {
 public:
  // Opens the panel over `context`; `onClosed` runs once it has closed.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context, TodayServices services,
                                                  TodayTab initialTab = TodayTab::today,
                                                  std::function<void()> onClosed = {});

  // `firstPageHeight`: the most a page can show before the panel has its size (0: not known).
  TodayView(TodayServices services, TodayTab initialTab, std::function<void()> close,
            double firstPageHeight = 0);
  ~TodayView() override;

  TodayTab currentTab() const { return tab_; }
  void selectTab(TodayTab tab);
  PageTab& tabButton(TodayTab tab) { return tabs_[static_cast<size_t>(tab)]; }
  // The today page: its rows, or the empty message in their place.
  VirtualKeyedList& todayList() { return todayList_; }
  Gtk::Widget& todayEmpty() { return todayEmpty_; }
  // The week page, one scrolling list: the numbers, then each shown day's heading and its rows.
  GentleStatsCard& statsCard() { return stats_; }
  Gtk::Label& weekEmpty() { return weekEmpty_; }
  VirtualKeyedList& weekList() { return weekList_; }
  // The weekly review's offer; shown while the review is offered.
  Gtk::Button& reviewOffer() { return *reviewOffer_; }
  // The offer of the pending invitations; shown while there are some.
  Gtk::Button& invitationsOffer() { return *invitationsOffer_; }
  struct WeekDay {
    std::string heading;
    std::vector<std::string> keys;  // of the day's rows in weekList()
  };
  // The shown days of the week page, in day order.
  const std::vector<WeekDay>& weekDays() const { return weekDays_; }

 private:
  // What the rows of one page show, by key: an entry or a day's heading.
  struct PageRows {
    std::unordered_map<std::string, AgendaEntry> entries;
    std::unordered_map<std::string, std::string> headings;
  };

  void build();
  Gtk::Widget* makeRow(const PageRows& rows, const std::string& key);
  void setRow(const PageRows& rows, Gtk::Widget& widget, const std::string& key) const;
  void setUpList(VirtualKeyedList& list, const PageRows& rows);
  void relabelAll(const AppLocalizations& l10n);
  void rebuild();
  void updateReviewOffer();
  void buildInvitationsOffer();
  void updateInvitationsOffer();
  void refreshShown();
  void fillToday();
  void fillWeek();
  void openEntry(const PageRows& rows, const std::string& key);
  void join(const std::string& url);
  void joinFailed();

  TodayServices services_;
  // Both pages and the card read every task: one read until the holder changes.
  AllTasksSnapshot tasks_;
  std::function<void()> close_;
  TodayTab tab_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box tabBar_{Gtk::ORIENTATION_HORIZONTAL};
  std::array<PageTab, 2> tabs_;
  // Offers between the tabs and the pages.
  Gtk::Box offers_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button* reviewOffer_ = nullptr;
  Gtk::Button* invitationsOffer_ = nullptr;
  Gtk::Label invitationsText_;
  Gtk::Label reviewTitle_;
  Gtk::Label reviewHint_;
  Gtk::Stack pages_;
  PageRows todayRows_;
  PageRows weekRows_;
  Gtk::Box todayPage_{Gtk::ORIENTATION_VERTICAL};
  VirtualKeyedList todayList_;
  Gtk::Box todayEmpty_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label todayEmptyText_;
  Gtk::Box weekPage_{Gtk::ORIENTATION_VERTICAL};
  // Above the days, scrolling with them.
  Gtk::Box weekLeading_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label statsTitle_;
  GentleStatsCard stats_;
  Gtk::Label weekEmpty_;
  VirtualKeyedList weekList_;
  std::vector<WeekDay> weekDays_;
  bool todayStale_ = true;
  bool weekStale_ = true;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
