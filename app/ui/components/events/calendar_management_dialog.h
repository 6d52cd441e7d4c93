#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/l10n/catalog_holder.h"
#include "app/providers/events/events_provider.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// The linked Google accounts and iCalendar feeds: link, subscribe, authorize here, disconnect, and
// per calendar whether it is shown and in which colour. It holds no calendar data: it shows the
// events holder's accounts, rebuilt whenever the holder notifies, and sends every change there.
class CalendarManagementDialog : public Gtk::Box {
 public:
  CalendarManagementDialog(EventsProvider& events, const CatalogHolder& catalog,
                           DialogHandle<bool>& handle);

  // The largest size of the dialog; a smaller window gets a narrower one.
  static constexpr int kMaxWidth = 720;
  static constexpr int kMaxHeight = 680;

  ~CalendarManagementDialog() override;

  // Whether a calendars dialog is open now: it tells the outcome of its own links.
  static bool anyOpen();

  bool busy() const { return busy_; }
  // For tests: the widgets of the dialog and of an account's card, by ids.
  AppButton& linkGoogleButton() { return linkGoogle_; }
  AppButton& addFeedButton() { return addFeed_; }
  // Turns while a feed subscription started here is running.
  Gtk::Spinner& feedProgress() { return feedProgress_; }
  Gtk::Widget* emptyBox() { return emptyBox_; }
  Gtk::Widget* accountCard(const std::string& accountId);
  Gtk::Button* disconnectButton(const std::string& accountId);
  Gtk::Button* authorizeButton(const std::string& accountId);
  Gtk::Switch* calendarSwitch(const std::string& accountId, const std::string& calendarId);
  Gtk::Button* colorDot(const std::string& accountId, const std::string& calendarId);
  Gtk::Widget* calendarRow(const std::string& accountId, const std::string& calendarId);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  struct CardWidgets {
    Gtk::Widget* card = nullptr;
    Gtk::Button* disconnect = nullptr;
    Gtk::Button* authorize = nullptr;
    std::map<std::string, std::pair<Gtk::Widget*, Gtk::Switch*>> rows;
    std::map<std::string, Gtk::Button*> dots;
  };

  void rebuild();
  Gtk::Widget* buildCard(const LinkedCalendarAccount& account);
  Gtk::Widget* buildNotice(const LinkedCalendarAccount& account, CardWidgets& widgets);
  Gtk::Widget* buildCalendarRow(const LinkedCalendarAccount& account,
                                const LinkedCalendar& calendar, bool enabled, CardWidgets& widgets);
  void setBusy(bool busy, std::optional<std::string> authorizing = std::nullopt);
  bool stillOpen(const AliveToken::Watch& watch) const;
  void showMessage(const std::string& text);

  Task<void> linkGoogleCalendar();
  Task<void> addICalendarFeed();
  Task<void> authorizeAccount(std::string accountId);
  void confirmUnlink(const LinkedCalendarAccount& account);
  void pickCalendarColor(const std::string& accountId, const LinkedCalendar& calendar);
  void toggleCalendar(const std::string& accountId, const std::string& calendarId, bool selected);

  EventsProvider& events_;
  const CatalogHolder& catalog_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  bool busy_ = false;
  std::optional<std::string> authorizing_;

  Gtk::Label title_;
  Gtk::Button close_;
  AppButton linkGoogle_;
  AppButton addFeed_;
  Gtk::Spinner feedProgress_;
  bool addingFeed_ = false;
  Gtk::Label note_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box accounts_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Widget* emptyBox_ = nullptr;
  std::map<std::string, CardWidgets> cards_;
  sigc::connection changes_;
  AliveToken alive_;
};

// Reports the result of a calendar link that no open calendars dialog told: one that returned
// before the main view existed, or one that ended after its dialog was closed. Each result once,
// in a snack bar over `context` that hides by itself.
class CalendarLinkFeedback {
 public:
  CalendarLinkFeedback(Gtk::Widget& context, EventsProvider& events, const CatalogHolder& catalog);
  ~CalendarLinkFeedback();
  CalendarLinkFeedback(const CalendarLinkFeedback&) = delete;
  CalendarLinkFeedback& operator=(const CalendarLinkFeedback&) = delete;

  void showPending();

 private:
  Gtk::Widget& context_;
  EventsProvider& events_;
  const CatalogHolder& catalog_;
  sigc::connection changes_;
  sigc::connection check_;
};

// Opens the dialog over `context`; `onClosed` runs once it has gone.
std::shared_ptr<DialogHandle<bool>> showEventsCalendarManagementDialog(
    Gtk::Widget& context, EventsProvider& events, const CatalogHolder& catalog,
    std::function<void()> onClosed = {});

}  // namespace quorvel::ui
