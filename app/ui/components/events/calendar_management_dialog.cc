/*
 * Shows linked calendar accounts in a dialog and reports how links to them ended. The dialog keeps
 * no account data: a notification from the events holder runs rebuild(), which drops the account
 * cards and makes new ones, and a user action calls the holder, whose next notification brings the
 * change back to the screen. Link actions are coroutines that take a watch on the dialog before
 * waiting and test it, and the handle, before touching members again. The holder's pending link
 * result is shared with CalendarLinkFeedback: an open dialog takes it for its own links, and the
 * feedback object takes it only when no dialog is open.
 */
#include "app/ui/components/events/calendar_management_dialog.h"

#include <algorithm>
#include <set>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/defines/task_colors.h"
#include "app/models/app_module.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

// The dialogs that exist now, as plain pointers that own nothing. The constructor adds a dialog as
// its last step and the destructor removes it, so anyOpen() can follow each pointer.
std::set<const CalendarManagementDialog*>& dialogs() {
  static std::set<const CalendarManagementDialog*> shown;
  return shown;
}

// Resolved again on each call, so a widget drawn or built later uses the colour style and
// brightness that hold at that moment.
const TabTheme& eventsTheme() {
  const auto& theme = UiTheme::instance();
  return TabThemes::resolve(theme.colorStyle(), appModuleIndex(AppModule::events),
                            theme.brightness());
}

// Splits a packed value into bytes from the top: alpha, red, green, blue. 0xFFD32F2F gives alpha
// 255/255 = 1.0, red 211/255, about 0.83, and green and blue 47/255, about 0.18.
Gdk::RGBA rgba(color::Argb value) {
  Gdk::RGBA out;
  out.set_rgba(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
               (value & 0xFF) / 255.0, ((value >> 24) & 0xFF) / 255.0);
  return out;
}

// The label wraps, so a long account name or notice does not widen the dialog. A null class leaves
// the plain style.
Gtk::Label* label(const std::string& text, const char* cssClass = nullptr) {
  auto* widget = wrappedLabel(text);
  if (cssClass) widget->get_style_context()->add_class(cssClass);
  return widget;
}

// A filled circle in the calendar's palette colour, else the theme's primary colour.
class ColorDot : public Gtk::Button {
 public:
  // The key is fixed for the life of the dot; a newly chosen colour appears because rebuild()
  // makes a new dot.
  explicit ColorDot(std::optional<int64_t> key) : key_(key) {
    set_relief(Gtk::RELIEF_NONE);
    set_size_request(32, 32);
    get_style_context()->add_class("calendar-color-dot");
  }

 protected:
  // Replaces the button's own drawing, so no frame or background is painted. In a 32 by 32
  // allocation the radius is 32 * 0.3 = 9.6, a circle about 19 pixels wide, while the whole button
  // still takes clicks.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const Brightness brightness = UiTheme::instance().brightness();
    // Both a missing key and a key without a palette entry leave this null, and the accent colour
    // is used instead.
    const TaskColorScheme* entry = key_ ? taskColorForKey(static_cast<int>(*key_)) : nullptr;
    const color::Argb fill = entry ? entry->forBrightness(brightness) : eventsTheme().accent;
    const Gdk::RGBA color = rgba(fill);
    const double size = std::min(get_allocated_width(), get_allocated_height());
    cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, size * 0.3, 0, 2 * M_PI);
    // Alpha is fixed at 1.0, so the circle is opaque whatever alpha the colour carries.
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), 1.0);
    cr->fill();
    return true;
  }

 private:
  std::optional<int64_t> key_;
};

// The value under `key`, or null when there is none.
template <typename Map>
const typename Map::mapped_type* valueAt(const Map& map, const std::string& key) {
  // Uses find and not the index operator, which would insert an empty entry for an unknown id and
  // make a missing card look present.
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// Builds the fixed parts once: header, link buttons, note and scroller. What depends on the
// accounts is left to rebuild(), which fills accounts_. The dialog handle is kept weakly, so the
// dialog does not keep its own handle alive.
CalendarManagementDialog::CalendarManagementDialog(EventsProvider& events,
                                                   const CatalogHolder& catalog,
                                                   DialogHandle<bool>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      events_(events),
      catalog_(catalog),
      handle_(handle.weak()),
      linkGoogle_(catalog.l10n().eventsLinkGoogleCalendar(),
                  [this] { spawn(linkGoogleCalendar(), "linking a Google calendar"); }),
      addFeed_(
          catalog.l10n().eventsAddICalendarFeed(),
          [this] { spawn(addICalendarFeed(), "adding an iCalendar feed"); },
          AppButtonVariant::outlined) {
  const AppLocalizations& l10n = catalog.l10n();
  get_style_context()->add_class("calendar-management-dialog");
  // The spinner carries no text, so it takes the add button's label as its tooltip and accessible
  // name.
  setTooltipAndName(feedProgress_, ATK_ROLE_ANIMATION, l10n.eventsAddICalendarFeed());

  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  title_.set_text(l10n.eventsManageCalendars());
  title_.set_xalign(0);
  title_.get_style_context()->add_class("dialog-title");
  header->pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  close_.add(*Gtk::manage(new AppIcon("close", 20)));
  close_.set_relief(Gtk::RELIEF_NONE);
  setTooltipAndName(close_, ATK_ROLE_PUSH_BUTTON, l10n.close());
  // The handle may already be gone when the click arrives, in which case there is nothing left to
  // close.
  close_.signal_clicked().connect([this] {
    if (auto handle = handle_.lock()) handle->close(true);
  });
  header->pack_end(close_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  // Gives both buttons the same width, whatever the length of their translated labels.
  buttons->set_homogeneous(true);
  buttons->pack_start(linkGoogle_);
  buttons->pack_start(addFeed_);
  pack_start(*buttons, Gtk::PACK_SHRINK);

  note_.set_text(l10n.eventsCalendarTargetQuorvelSubtitle());
  wrapLeft(note_);
  note_.get_style_context()->add_class("dim-label");
  pack_start(note_, Gtk::PACK_SHRINK);

  // The dialog's height bound decides how much of the accounts shows; the rest scrolls.
  growWithContent(scroller_);
  scroller_.add(accounts_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  // Bound to the dialog: the holder outlives it and keeps notifying.
  changes_ = events_.addListener(sigc::mem_fun(*this, &CalendarManagementDialog::rebuild));
  // The first fill is made by hand, because the listener reports later changes only.
  rebuild();
  show_all_children();
  // From here on anyOpen() can see this dialog, so this comes after everything is built.
  dialogs().insert(this);
}

// Without this, anyOpen() would follow a pointer to a destroyed dialog.
CalendarManagementDialog::~CalendarManagementDialog() { dialogs().erase(this); }

// Being in the set is not enough: a dialog can still exist after its handle has closed, and it no
// longer reports results then. So the handle of each one is asked as well.
bool CalendarManagementDialog::anyOpen() {
  return std::any_of(dialogs().begin(), dialogs().end(), [](const CalendarManagementDialog* d) {
    auto handle = d->handle_.lock();
    return handle && handle->isOpen();
  });
}

// Asks for kMaxWidth whatever the content. GTK needs the minimum to be no larger than the natural
// size, so a content minimum of 800 is cut to 720.
void CalendarManagementDialog::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = kMaxWidth;
  minimum = std::min(minimum, natural);
}

// Caps the height at kMaxHeight. Content with a natural height of 1500 and a minimum of 300 yields
// 680 and 300; a minimum above the cap is lowered with it, to keep the minimum within the natural
// size.
void CalendarManagementDialog::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                                    int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  natural = std::min(natural, kMaxHeight);
  minimum = std::min(minimum, natural);
}

// The same cap for the case where GTK asks for a height without giving a width; both must agree or
// the dialog could outgrow its bound.
void CalendarManagementDialog::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  natural = std::min(natural, kMaxHeight);
  minimum = std::min(minimum, natural);
}

// The watch is tested before handle_ is read, since handle_ is a member and goes with the dialog.
// A dialog that still exists but has been closed counts as not open. Code that resumes after a
// wait tests its watch itself before it calls this method.
bool CalendarManagementDialog::stillOpen(const AliveToken::Watch& watch) const {
  if (!watch.alive()) return false;
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

// The snack bar belongs to the overlay around the dialog, not to the dialog, so a rebuild does not
// remove it. With no overlay nothing is shown.
void CalendarManagementDialog::showMessage(const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = text});
}

// The account id defaults to none, so setBusy(false) also clears the account being authorized. The
// rebuild makes the buttons and the spinner follow the new state, and it replaces the cards, so
// widget pointers fetched before this call must not be used after it.
void CalendarManagementDialog::setBusy(bool busy, std::optional<std::string> authorizing) {
  busy_ = busy;
  authorizing_ = std::move(authorizing);
  rebuild();
}

// This and the lookups below return null for an unknown id. What they return stays valid only
// until the next rebuild(), which drops the cards.
Gtk::Widget* CalendarManagementDialog::accountCard(const std::string& accountId) {
  const CardWidgets* card = valueAt(cards_, accountId);
  return card ? card->card : nullptr;
}

Gtk::Button* CalendarManagementDialog::disconnectButton(const std::string& accountId) {
  const CardWidgets* card = valueAt(cards_, accountId);
  return card ? card->disconnect : nullptr;
}

// Also null for an account that needs no authorization here, as only buildNotice() fills this
// pointer.
Gtk::Button* CalendarManagementDialog::authorizeButton(const std::string& accountId) {
  const CardWidgets* card = valueAt(cards_, accountId);
  return card ? card->authorize : nullptr;
}

// Looks up the account first and then the calendar within it, so equal calendar ids in two
// accounts stay apart. The first of the stored pair is the row, the second its switch.
Gtk::Widget* CalendarManagementDialog::calendarRow(const std::string& accountId,
                                                   const std::string& calendarId) {
  const CardWidgets* card = valueAt(cards_, accountId);
  const auto* row = card ? valueAt(card->rows, calendarId) : nullptr;
  return row ? row->first : nullptr;
}

Gtk::Switch* CalendarManagementDialog::calendarSwitch(const std::string& accountId,
                                                      const std::string& calendarId) {
  const CardWidgets* card = valueAt(cards_, accountId);
  const auto* row = card ? valueAt(card->rows, calendarId) : nullptr;
  return row ? row->second : nullptr;
}

// The map holds pointers, so valueAt() yields a pointer to a pointer; it is null when there is no
// entry and is followed only after that test.
Gtk::Button* CalendarManagementDialog::colorDot(const std::string& accountId,
                                                const std::string& calendarId) {
  const CardWidgets* card = valueAt(cards_, accountId);
  Gtk::Button* const* dot = card ? valueAt(card->dots, calendarId) : nullptr;
  return dot ? *dot : nullptr;
}

// Brings the dialog in line with busy_, addingFeed_, authorizing_ and the holder's accounts. It
// runs on each notification and on each setBusy(), so it must give the same outcome when repeated
// without a change.
void CalendarManagementDialog::rebuild() {
  const AppLocalizations& l10n = catalog_.l10n();
  // Both buttons are locked while a link, a subscription or an authorization started here is
  // running, so that a second one cannot be started beside it.
  linkGoogle_.set_sensitive(!busy_);
  addFeed_.set_sensitive(!busy_);
  // A feed can be slow to answer: the add button shows that it is at work.
  if (addingFeed_) {
    // The holder can notify while the feed is being added, so this branch may run several times;
    // the image is set only if the spinner is not there yet.
    feedProgress_.start();
    if (addFeed_.get_image() != &feedProgress_) addFeed_.set_image(feedProgress_);
    addFeed_.set_always_show_image(true);
    feedProgress_.show();
  } else if (feedProgress_.get_parent()) {
    // A parent means the spinner is still the button's image from an earlier pass.
    feedProgress_.stop();
    // The gtkmm setter takes a widget reference and cannot express no image, so the C function is
    // called with null. The spinner is a member and can be put back for the next feed.
    gtk_button_set_image(addFeed_.gobj(), nullptr);
  }
  // get_children() returns its own list, so removing while looping is sound. The cards are managed
  // widgets, which go away once their container lets go of them.
  for (Gtk::Widget* child : accounts_.get_children()) accounts_.remove(*child);
  // These pointers refer to the widgets just removed, so they are cleared together with them;
  // buildCard() fills the map again.
  cards_.clear();
  emptyBox_ = nullptr;
  const auto& accounts = events_.linkedCalendarAccounts();
  if (accounts.empty()) {
    auto* box = Gtk::manage(new Gtk::EventBox());
    box->get_style_context()->add_class("calendar-empty-box");
    auto* text = label(l10n.eventsManageCalendarsEmpty());
    text->set_margin_top(16);
    text->set_margin_bottom(16);
    text->set_margin_start(16);
    text->set_margin_end(16);
    box->add(*text);
    emptyBox_ = box;
    accounts_.pack_start(*box, Gtk::PACK_SHRINK);
  }
  for (const auto& account : accounts) {
    accounts_.pack_start(*buildCard(*account), Gtk::PACK_SHRINK);
  }
  // New GTK widgets start hidden, and show_all_children() ran only once, in the constructor.
  accounts_.show_all();
}

// Makes one account's card and records its widgets in cards_ for the lookups by id. The entry is
// created first and handed on to buildNotice() and buildCalendarRow(); a std::map keeps references
// to its entries valid while further cards are added.
Gtk::Widget* CalendarManagementDialog::buildCard(const LinkedCalendarAccount& account) {
  const AppLocalizations& l10n = catalog_.l10n();
  CardWidgets& widgets = cards_[account.id];
  auto* card = Gtk::manage(new Gtk::Frame());
  card->get_style_context()->add_class("calendar-account-card");
  setAccessible(*card, ATK_ROLE_PANEL, account.displayName);
  widgets.card = card;
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  column->set_margin_top(12);
  column->set_margin_bottom(12);
  column->set_margin_start(12);
  column->set_margin_end(12);
  card->add(*column);

  auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* names = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  auto* name = label(account.displayName);
  // The bold tag needs markup, so the name is escaped: "A & B" becomes "A &amp; B" in the markup
  // and shows as typed. Unescaped, such a name would be invalid markup.
  name->set_markup("<b>" + Glib::Markup::escape_text(account.displayName) + "</b>");
  names->pack_start(*name, Gtk::PACK_SHRINK);
  // A provider kind that is neither Google nor iCalendar gets the general external label.
  const std::string provider =
      account.providerKind == kCalendarProviderGoogle ? l10n.eventsCalendarProviderGoogle()
      : account.providerKind == kCalendarProviderIcal ? l10n.eventsCalendarProviderIcal()
                                                      : l10n.eventsCalendarProviderExternal();
  names->pack_start(*label(provider, "dim-label"), Gtk::PACK_SHRINK);
  // A label that is empty or only blanks would leave an empty line in the card, so it is left out.
  if (!trimUnicode(account.accountLabel).empty()) {
    names->pack_start(*label(account.accountLabel, "dim-label"), Gtk::PACK_SHRINK);
  }
  top->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  // The click comes later, when the account passed in may have been replaced, so the handler keeps
  // the id and looks the account up again. If it has been disconnected by then, the click does
  // nothing.
  const std::string accountId = account.id;
  auto* disconnect = AppButton::redText(l10n.eventsCalendarDisconnect(), [this, accountId] {
    for (const auto& held : events_.linkedCalendarAccounts()) {
      if (held->id == accountId) confirmUnlink(*held);
    }
  });
  widgets.disconnect = disconnect;
  top->pack_end(*disconnect, Gtk::PACK_SHRINK);
  column->pack_start(*top, Gtk::PACK_SHRINK);

  if (account.needsLocalAuthorization()) {
    column->pack_start(*buildNotice(account, widgets), Gtk::PACK_SHRINK);
  }
  // Calendars of an account that cannot be read here are still listed, but their rows are greyed
  // out.
  const bool enabled = EventsProvider::canReadLinkedAccountHere(account);
  bool first = true;
  for (const LinkedCalendar& calendar : account.calendars) {
    // Separators go between rows only: three calendars get two of them.
    if (!first) {
      column->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)),
                         Gtk::PACK_SHRINK);
    }
    first = false;
    column->pack_start(*buildCalendarRow(account, calendar, enabled, widgets), Gtk::PACK_SHRINK);
  }
  return card;
}

// The notice has two forms. With a recorded loss of authorization it is an error in red that
// offers to authorize again; without one it is neutral and offers to authorize here.
Gtk::Widget* CalendarManagementDialog::buildNotice(const LinkedCalendarAccount& account,
                                                   CardWidgets& widgets) {
  const AppLocalizations& l10n = catalog_.l10n();
  const bool lost = account.authorizationLostAt.has_value();
  auto* notice = Gtk::manage(new Gtk::EventBox());
  notice->get_style_context()->add_class(lost ? "calendar-notice-error"
                                              : "calendar-notice-neutral");
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  column->set_margin_top(10);
  column->set_margin_bottom(10);
  column->set_margin_start(10);
  column->set_margin_end(10);
  notice->add(*column);
  auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  const color::Argb iconColor = lost ? 0xFFD32F2F : eventsTheme().mutedTextColor;
  titleRow->pack_start(*Gtk::manage(new AppIcon(lost ? "error_outline" : "devices", 20, iconColor)),
                       Gtk::PACK_SHRINK);
  auto* title =
      label(lost ? l10n.eventsCalendarAuthorizationLost() : l10n.eventsCalendarNotAuthorizedHere());
  if (lost) title->override_color(rgba(0xFFD32F2F));
  titleRow->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*titleRow, Gtk::PACK_SHRINK);
  column->pack_start(*label(lost ? l10n.eventsCalendarAuthorizationLostDetail()
                                 : l10n.eventsCalendarNotAuthorizedHereDetail()),
                     Gtk::PACK_SHRINK);

  // Compares an optional with an id: when no authorization is running it is empty and equals no
  // id, so only the card being authorized shows a spinner.
  const bool working = authorizing_ == account.id;
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  if (working) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->start();
    content->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    content->pack_start(*Gtk::manage(new AppIcon("lock_open", 18)), Gtk::PACK_SHRINK);
  }
  // Work in progress is tested first, so its text wins even for an account whose authorization was
  // lost.
  const std::string text = working ? l10n.eventsCalendarAuthorizeWorking()
                           : lost  ? l10n.eventsCalendarAuthorizeAgain()
                                   : l10n.eventsCalendarAuthorizeHere();
  content->pack_start(*Gtk::manage(new Gtk::Label(text)), Gtk::PACK_SHRINK);
  const std::string accountId = account.id;
  auto* authorize = Gtk::manage(new AppButton(
      *content, [this, accountId] { spawn(authorizeAccount(accountId), "authorizing a calendar"); },
      AppButtonVariant::outlined));
  // The button holds a box with an icon and a label rather than a text of its own, so its
  // accessible name is set explicitly.
  setAccessible(*authorize, ATK_ROLE_PUSH_BUTTON, text);
  // Applies to each account's button, not only the one at work, because busy_ covers the whole
  // dialog.
  authorize->set_sensitive(!busy_);
  authorize->set_halign(Gtk::ALIGN_START);
  widgets.authorize = authorize;
  column->pack_start(*authorize, Gtk::PACK_SHRINK);
  return notice;
}

// Makes the row with switch, names and colour dot, and files its widgets under the calendar's id
// in the card's maps.
Gtk::Widget* CalendarManagementDialog::buildCalendarRow(const LinkedCalendarAccount& account,
                                                        const LinkedCalendar& calendar,
                                                        bool enabled, CardWidgets& widgets) {
  const AppLocalizations& l10n = catalog_.l10n();
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* toggle = Gtk::manage(new Gtk::Switch());
  // Set before the handler is connected below. In the other order, building a row for a selected
  // calendar would count as a user's change and be sent to the holder at each rebuild.
  toggle->set_active(calendar.isSelected);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  setAccessible(*toggle, ATK_ROLE_TOGGLE_BUTTON, calendar.name);
  const std::string accountId = account.id;
  const std::string calendarId = calendar.id;
  toggle->property_active().signal_changed().connect([this, toggle, accountId, calendarId] {
    toggleCalendar(accountId, calendarId, toggle->get_active());
  });
  row->pack_start(*toggle, Gtk::PACK_SHRINK);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->pack_start(*label(calendar.name), Gtk::PACK_SHRINK);
  texts->pack_start(
      *label(calendar.supportsWrite ? l10n.eventsCalendarWritable() : l10n.eventsCalendarReadOnly(),
             "dim-label"),
      Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* dot = Gtk::manage(new ColorDot(calendar.colorKey));
  // A copy, because the picker opens on a later click and needs the colour key, while the calendar
  // passed in belongs to the holder and may be replaced.
  const LinkedCalendar shown = calendar;
  dot->signal_clicked().connect([this, accountId, shown] { pickCalendarColor(accountId, shown); });
  // Named by what it changes: the calendar's own name is its switch's.
  setAccessible(*dot, ATK_ROLE_PUSH_BUTTON, l10n.eventsCalendarColorOf(calendar.name));
  row->pack_end(*dot, Gtk::PACK_SHRINK);
  // Insensitivity passes to the children, so neither the switch nor the dot can be used; the
  // opacity only makes that visible.
  if (!enabled) {
    row->set_sensitive(false);
    row->set_opacity(0.6);
  }
  widgets.rows[calendar.id] = {row, toggle};
  widgets.dots[calendar.id] = dot;
  return row;
}

// Locks the dialog, waits for the link and reports it. The watch is taken before the wait, while
// the dialog surely exists.
Task<void> CalendarManagementDialog::linkGoogleCalendar() {
  const AliveToken::Watch watch = alive_.watch();
  setBusy(true);
  EventsProvider& events = events_;
  const CalendarLinkResult result = co_await events.linkGoogleCalendar();
  // If the dialog has closed meanwhile, the pending result is left in the holder, where
  // CalendarLinkFeedback finds it and reports it instead.
  if (!watch.alive() || !stillOpen(watch)) co_return;
  // Told here, so not again by the main view.
  events_.takePendingCalendarLinkResult();
  setBusy(false);
  // The last argument is true for a Google link and false for a feed, the same distinction that
  // showPending() makes.
  showMessage(calendarLinkResultMessage(catalog_.l10n(), result, true));
}

// Runs in two waits: first for the input dialog, which yields a name and an address, then for the
// subscription. The dialog is tested after each, as it can close during either.
Task<void> CalendarManagementDialog::addICalendarFeed() {
  const AliveToken::Watch watch = alive_.watch();
  const AppLocalizations& l10n = catalog_.l10n();
  using Input = std::pair<std::string, std::string>;
  auto awaiter = awaitDialog<Input>([&](DialogCallback<Input> done) {
    return showAppDialog<Input>(
        *this,
        [&l10n](DialogHandle<Input>& handle) -> Gtk::Widget* {
          auto* fields = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
          auto* name = Gtk::manage(new Gtk::Entry());
          auto* url = Gtk::manage(new Gtk::Entry());
          fields->pack_start(*label(l10n.eventsICalendarName()), Gtk::PACK_SHRINK);
          name->set_placeholder_text(l10n.eventsICalendarNameHint());
          name->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
          setAccessible(*name, ATK_ROLE_TEXT, l10n.eventsICalendarName());
          fields->pack_start(*name, Gtk::PACK_SHRINK);
          fields->pack_start(*label(l10n.eventsICalendarUrl()), Gtk::PACK_SHRINK);
          url->set_placeholder_text(l10n.eventsICalendarUrlHint());
          url->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
          setAccessible(*url, ATK_ROLE_TEXT, l10n.eventsICalendarUrl());
          fields->pack_start(*url, Gtk::PACK_SHRINK);
          // Held weakly because the handlers belong to widgets inside the dialog that the handle
          // controls.
          auto weak = handle.weak();
          // Shared by the Enter key in the address field and the add button, so both apply the
          // same trimming and the same test.
          auto submit = [weak, name, url] {
            const std::string address(trimUnicode(url->get_text().raw()));
            // The holder checks the address; an empty one is not sent at all.
            if (address.empty()) return;
            if (auto open = weak.lock()) {
              // The name may be empty here; only the address is required.
              open->close(Input(std::string(trimUnicode(name->get_text().raw())), address));
            }
          };
          url->signal_activate().connect(submit);
          auto* cancel = AppButton::moduleText(
              l10n.dialogCancel(), [weak] { closeIfOpen(weak); }, &eventsTheme());
          auto* add = AppButton::moduleText(l10n.eventsAddICalendarFeed(), submit, &eventsTheme());
          AppDialogParams params;
          params.title = l10n.eventsAddICalendarFeed();
          params.content = fields;
          params.actions = {cancel, add};
          params.tabTheme = &eventsTheme();
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        std::move(done));
  });
  const std::optional<Input> input = co_await awaiter;
  // No input means the input dialog was cancelled or dismissed; nothing has been locked yet, so
  // there is nothing to undo.
  if (!input || !watch.alive() || !stillOpen(watch)) co_return;
  // Set before setBusy(), whose rebuild reads it to show the spinner; for the same reason it is
  // cleared before setBusy(false) below.
  addingFeed_ = true;
  setBusy(true);
  EventsProvider& events = events_;
  const CalendarLinkResult result = co_await events.addICalendarFeed(input->first, input->second);
  if (!watch.alive() || !stillOpen(watch)) co_return;
  // Removes the holder's pending copy, since the message below tells this result; otherwise the
  // main view would report it again.
  events_.takePendingCalendarLinkResult();
  addingFeed_ = false;
  setBusy(false);
  showMessage(calendarLinkResultMessage(catalog_.l10n(), result, false));
}

// The id comes by value, so the coroutine owns it across the wait, even when the button whose
// handler passed it has been replaced by a rebuild.
Task<void> CalendarManagementDialog::authorizeAccount(std::string accountId) {
  const AliveToken::Watch watch = alive_.watch();
  std::optional<LinkedCalendarAccount> account;
  for (const auto& held : events_.linkedCalendarAccounts()) {
    // Copied because the message after the wait needs the account as it was, while the holder's
    // list may change in the meantime.
    if (held->id == accountId) account = *held;
  }
  if (!account) co_return;
  setBusy(true, accountId);
  EventsProvider& events = events_;
  // The same call as for a new Google link; the account is not passed to it and serves only the
  // message afterwards.
  const CalendarLinkResult result = co_await events.linkGoogleCalendar();
  if (!watch.alive() || !stillOpen(watch)) co_return;
  events_.takePendingCalendarLinkResult();
  setBusy(false);
  showMessage(calendarAuthorizeResultMessage(catalog_.l10n(), result, *account));
}

// Asks first and disconnects only on a clear yes. The id is copied, as the answer comes after this
// method has returned.
void CalendarManagementDialog::confirmUnlink(const LinkedCalendarAccount& account) {
  const AppLocalizations& l10n = catalog_.l10n();
  const std::string accountId = account.id;
  const std::string text = l10n.eventsCalendarDisconnectConfirm(account.displayName);
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.eventsCalendarDisconnect(),
                                        .message = text,
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.eventsCalendarDisconnect(),
                                        .tabTheme = &eventsTheme()},
      [this, accountId, watch = alive_.watch()](std::optional<bool> yes) {
        // An empty answer, from a dismissed dialog, and a no both differ from true, so both stop
        // here. The watch is tested before any member is used.
        if (yes != true || !watch.alive() || !stillOpen(watch)) return;
        // Nothing is removed from the screen here; the card goes when the holder notifies and
        // rebuild() runs.
        spawn(events_.unlinkCalendarAccount(accountId), "disconnecting a calendar");
      });
}

// Opens the picker on the colour the calendar had when its row was built. An empty key in the
// answer is passed on as it is, and ColorDot draws a calendar without a key in the accent colour.
void CalendarManagementDialog::pickCalendarColor(const std::string& accountId,
                                                 const LinkedCalendar& calendar) {
  const std::string calendarId = calendar.id;
  showBackgroundColorPicker(
      *this, calendar.colorKey, &eventsTheme(), catalog_.l10n(),
      [this, accountId, calendarId, watch = alive_.watch()](std::optional<int64_t> colorKey) {
        if (!watch.alive() || !stillOpen(watch)) return;
        spawn(events_.setLinkedCalendarColor(accountId, calendarId, colorKey),
              "choosing a calendar colour");
      });
}

// Listens for as long as it lives and puts the actual check into an idle callback.
CalendarLinkFeedback::CalendarLinkFeedback(Gtk::Widget& context, EventsProvider& events,
                                           const CatalogHolder& catalog)
    : context_(context), events_(events), catalog_(catalog) {
  // After the change has reached everyone: an open dialog that is told the result takes it in
  // the same turn.
  changes_ = events_.addListener([this] {
    // Several notifications before the loop is idle lead to one check. Returning false removes the
    // idle source, so a later change can schedule a new one.
    if (!check_.connected())
      check_ = Glib::signal_idle().connect([this] {
        showPending();
        return false;
      });
  });
}

// Both callbacks hold a pointer to this object, and an idle check may still be waiting, so each is
// disconnected.
CalendarLinkFeedback::~CalendarLinkFeedback() {
  changes_.disconnect();
  check_.disconnect();
}

// The test for an open dialog comes before the result is taken, because taking it removes it from
// the holder and the dialog could then no longer claim it.
void CalendarLinkFeedback::showPending() {
  // An open dialog tells its own; a later change brings this check back.
  if (CalendarManagementDialog::anyOpen()) return;
  const std::optional<CalendarLinkResult> result = events_.takePendingCalendarLinkResult();
  if (!result) return;
  AppOverlay* overlay = AppOverlay::of(context_);
  if (!overlay) return;
  // A feed subscription that ended after its dialog closed names itself as a feed.
  const bool feed = result->account && result->account->providerKind == kCalendarProviderIcal;
  overlay->snackBars().show(
      SnackBar{.text = calendarLinkResultMessage(catalog_.l10n(), *result, !feed)});
}

// Sends the choice on and changes nothing here: the switch has already moved, and the holder's
// notification rebuilds the row from what it holds.
void CalendarManagementDialog::toggleCalendar(const std::string& accountId,
                                              const std::string& calendarId, bool selected) {
  spawn(events_.setLinkedCalendarSelected(accountId, calendarId, selected),
        "showing or hiding a calendar");
}

// The events holder and the catalog are captured by reference and must outlive the dialog. The
// content is passed as a child, without title or actions, since CalendarManagementDialog brings
// its own header and close button.
std::shared_ptr<DialogHandle<bool>> showEventsCalendarManagementDialog(
    Gtk::Widget& context, EventsProvider& events, const CatalogHolder& catalog,
    std::function<void()> onClosed) {
  return showAppDialog<bool>(
      context,
      [&events, &catalog](DialogHandle<bool>& handle) -> Gtk::Widget* {
        AppDialogParams params;
        params.child = Gtk::manage(new CalendarManagementDialog(events, catalog, handle));
        params.tabTheme = &eventsTheme();
        params.contentPadding = AppDialogStyle::Insets{24, 20, 24, 24};
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        // The callback is optional, and calling an empty std::function would throw.
        if (onClosed) onClosed();
      });
}

}  // namespace quorvel::ui
