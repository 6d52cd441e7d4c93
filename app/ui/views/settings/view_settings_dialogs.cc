/*
 * Builds the modal dialogs that change the view settings, and the list that leads to them. A show
 * function pairs a getter and a setter of a provider with translated titles and passes them to a
 * shared opener, which wraps the content in an AppDialog. A click goes through the setter to the
 * provider, and the provider's notification brings the mark or switch back in line, so the widgets
 * keep no value of their own. The callbacks hold providers and translations by reference: both
 * must outlive the open dialog. Bodies that listen to something longer-lived disconnect in their
 * destructors.
 */
#include "app/ui/views/settings/view_settings_dialogs.h"

#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/common/locale/language_codes.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/desktop_integration_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/theme_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

constexpr int kSmallText = 12;

// Looked up on each call instead of being cached, so a dialog built after a theme change takes the
// new colour.
color::Argb mutedColor() { return UiTheme::instance().theme().colorScheme.onSurfaceVariant; }

Gtk::Label* smallLine(const std::string& text, color::Argb color) {
  auto* label = wrappedLabel(text, 44);
  styleLabel(*label, kSmallText, color);
  return label;
}

// One option of a setting. `value` is compared with == to find the row to mark, so V needs
// equality as well as copying; an empty `detail` gives a row without a second line.
template <typename V>
struct Choice {
  V value;
  std::string title;
  std::string detail = {};
};

// The radio rows of one setting. The mark follows the holder while the rows are shown; a chosen
// row is handed to `onChoose`, which stores and applies it.
template <typename V>
class ChoiceColumn : public Gtk::Box {
 public:
  // `current` is kept and asked again on each mark(), not read once, so the rows can follow
  // changes made elsewhere. Rows appear in the order of `choices`.
  ChoiceColumn(const std::vector<Choice<V>>& choices, std::function<V()> current,
               std::function<void(const V&)> onChoose)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
        current_(std::move(current)),
        onChoose_(std::move(onChoose)) {
    for (const Choice<V>& choice : choices) {
      // The group is passed by reference and shared by the whole column, which is what makes GTK
      // unmark the old row when another is marked. The box owns the managed rows; rows_ only
      // points at them.
      auto* row = Gtk::make_managed<SettingsChoiceRow>(group_, choice.title, choice.detail);
      // A click on one row also clicks the row it unmarks: only the marked one chooses.
      row->signal_clicked().connect([this, row, value = choice.value] {
        // set_active() emits clicked as well, so without the marking_ test merely showing the
        // stored value would write it back. A click on the row already marked does pass: it stores
        // the same value again and closes a dialog that closes on choice.
        if (!marking_ && row->get_active()) onChoose_(value);
      });
      rows_.emplace_back(choice.value, row);
      pack_start(*row, false, false);
    }
    mark();
  }
  // The callback captures `this`, and the holder can live longer than the dialog; a notification
  // after this point would otherwise reach a destroyed column.
  ~ChoiceColumn() override { listener_.disconnect(); }

  // The mark moves whenever `holder` notifies.
  void follow(ChangeNotifier& holder) {
    // Call this once per column: assigning a new connection does not disconnect the one held
    // before, and the destructor knows only the last.
    listener_ = holder.addListener([this] { mark(); });
  }

  // The marked row, for the focus to open on.
  Gtk::Widget* marked() {
    // With no active row the first one stands in, and a column without choices answers null, so
    // callers test the result.
    for (auto& [value, row] : rows_) {
      if (row->get_active()) return row;
    }
    return rows_.empty() ? nullptr : rows_.front().second;
  }

 private:
  // Moves the mark to the row equal to the current value; GTK clears the previous one. With rows
  // 800, 700, 600 and 500 and a current value of 600, the third row is set. A value that equals no
  // row leaves the marks as they were.
  void mark() {
    marking_ = true;
    const V now = current_();
    for (auto& [value, row] : rows_) {
      if (value == now) row->set_active(true);
    }
    marking_ = false;
  }

  std::function<V()> current_;
  std::function<void(const V&)> onChoose_;
  Gtk::RadioButton::Group group_;
  std::vector<std::pair<V, SettingsChoiceRow*>> rows_;
  // True only while mark() runs, so that the click handlers can tell its changes from the user's.
  bool marking_ = false;
  sigc::connection listener_;
};

using CloseDialog = std::function<void()>;
// Builds a dialog's content; `close` closes the dialog it is in.
using ContentBuilder = std::function<Gtk::Widget*(CloseDialog close, AppDialogParams& params)>;

// `app` and `scrollableApp` both go through showAppDialog and differ in the scrollable flag;
// `plainAlert` sets the plain flag and goes through showAlertDialog instead.
enum class DialogLook { app, scrollableApp, plainAlert };

// One settings dialog (dismissible by a tap outside) with the built content: an app dialog, or a
// plain alert dialog that only darkens what lies behind it.
void openSettingsDialog(Gtk::Widget& context, const std::string& title, ContentBuilder build,
                        DialogLook look = DialogLook::app) {
  // The builder owns its title and content function, so it does not depend on this function's
  // arguments still being there when it runs.
  DialogBuilder<bool> builder = [title, build = std::move(build),
                                 look](DialogHandle<bool>& handle) -> Gtk::Widget* {
    AppDialogParams params;
    params.title = title;
    params.scrollable = look == DialogLook::scrollableApp;
    params.plain = look == DialogLook::plainAlert;
    // `build` gets `params` by reference and may add action buttons while it makes the content, so
    // it has to run before `params` is moved into the dialog.
    params.content = build(
        [weak = handle.weak()] {
          // Content may keep this callback for as long as it likes: the handle is weak, so a call
          // after the dialog has gone does nothing. The `true` carries no meaning, as the result
          // callbacks below ignore it.
          if (auto open = weak.lock()) open->close(true);
        },
        params);
    return Gtk::make_managed<AppDialog>(std::move(params));
  };
  if (look == DialogLook::plainAlert) {
    showAlertDialog<bool>(context, std::move(builder), [](std::optional<bool>) {});
  } else {
    showAppDialog<bool>(context, std::move(builder), [](std::optional<bool>) {});
  }
}

// A dialog of radio rows only; `closes` closes it after a choice.
template <typename V>
void openChoiceDialog(Gtk::Widget& context, const SettingsDialogServices& services,
                      const std::string& title, std::vector<Choice<V>> choices,
                      std::function<V()> current, std::function<void(const V&)> choose, bool closes,
                      const std::string& cancelLabel = {}, DialogLook look = DialogLook::app) {
  // Bound here so that the builder captures the provider itself and not `services`, which is an
  // argument of the calling show function and ends with it.
  ChangeNotifier& settings = services.settings;
  openSettingsDialog(
      context, title,
      [choices = std::move(choices), current = std::move(current), choose = std::move(choose),
       closes, cancelLabel, &settings](CloseDialog close, AppDialogParams& params) -> Gtk::Widget* {
        auto* column = Gtk::make_managed<ChoiceColumn<V>>(choices, current,
                                                          [choose, close, closes](const V& value) {
                                                            // The value is stored before the dialog closes. When
                                                            // `closes` is false the rows stay up, and the
                                                            // notification from the setter moves the mark
                                                            // through follow().
                                                            choose(value);
                                                            if (closes) close();
                                                          });
        column->follow(settings);
        if (Gtk::Widget* marked = column->marked()) setInitialFocus(*marked);
        // This button only closes. A clicked row has already been stored by then, so nothing is
        // held back for a confirmation or rolled back here. An empty label means no button, as for
        // the theme mode.
        if (!cancelLabel.empty()) {
          auto* cancel = AppButton::moduleText(cancelLabel, close, nullptr);
          params.actions.push_back(cancel);
        }
        return column;
      },
      look);
}

AppButton* closeButton(const AppLocalizations& l10n, const CloseDialog& close) {
  return AppButton::moduleText(l10n.close(), close, nullptr);
}

// The breakpoint rows with the description above and the window's width below.
class BreakpointBody : public Gtk::Box {
 public:
  // `context` serves only to find the overlay whose width is shown; the rows work on `settings`
  // directly and leave the dialog open after a choice.
  BreakpointBody(AppSettingsProvider& settings, const AppLocalizations& l10n, Gtk::Widget& context)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), l10n_(l10n) {
    auto* description = smallLine(l10n.desktopLayoutBreakpointDescription(), 0);
    description->set_margin_bottom(8);
    pack_start(*description, false, false);
    std::vector<Choice<double>> choices;
    for (double width : {800.0, 700.0, 600.0, 500.0}) {
      // The setting is a double while the translated title takes a whole number: 700.0 is stored
      // and compared, 700 is shown. Whole numbers of this size are exact in a double, so the == in
      // mark() finds its row.
      const auto whole = static_cast<std::int64_t>(width);
      // Only the 800 row carries the default hint; the others pass an empty detail and get no
      // second line.
      choices.push_back({width, l10n.desktopLayoutBreakpointOption(whole),
                         width == 800 ? l10n.desktopLayoutBreakpointDefaultHint() : ""});
    }
    auto* column = Gtk::make_managed<ChoiceColumn<double>>(
        choices, [&settings] { return settings.desktopLayoutBreakpoint(); },
        [&settings](const double& width) { settings.setDesktopLayoutBreakpoint(width); });
    column->follow(settings);
    if (Gtk::Widget* marked = column->marked()) setInitialFocus(*marked);
    pack_start(*column, false, false);
    width_.set_xalign(0);
    width_.set_margin_top(4);
    styleLabel(width_, kSmallText, mutedColor());
    pack_start(width_, false, false);
    // The overlay fills the window: its width is the window's.
    if (AppOverlay* overlay = AppOverlay::of(context)) {
      // Shown once by hand, because the signal below reports only later allocations and the line
      // would stay empty until the next one. Without an overlay it does stay empty.
      showWidth(overlay->get_allocated_width());
      resized_ = overlay->signal_size_allocate().connect(
          [this](Gtk::Allocation& allocation) { showWidth(allocation.get_width()); });
    }
  }
  // The overlay outlives this body, so its signal must not keep calling showWidth() on it.
  ~BreakpointBody() override { resized_.disconnect(); }

 private:
  void showWidth(double width) { width_.set_text(currentWindowWidthLine(l10n_, width)); }

  const AppLocalizations& l10n_;
  Gtk::Label width_;
  sigc::connection resized_;
};

// A titled switch with a second line below the title.
struct SwitchRow {
  // Plain pointers to managed widgets: `row` contains the other two and must be packed into a
  // container, which then owns them all.
  Gtk::Box* row;
  Gtk::Label* detail;
  Gtk::Switch* toggle;
};

// The detail line starts empty and is filled by the caller, as its text can depend on state.
SwitchRow switchRow(const std::string& title) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* heading = wrappedLabel(title, 40);
  auto* detail = smallLine("", mutedColor());
  texts->pack_start(*heading, false, false);
  texts->pack_start(*detail, false, false);
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_valign(Gtk::ALIGN_CENTER);
  // The heading is a separate label, so the switch is given the title as its own accessible name.
  setAccessible(*toggle, ATK_ROLE_TOGGLE_BUTTON, title);
  row->pack_start(*texts, true, true);
  row->pack_end(*toggle, false, false);
  return {row, detail, toggle};
}

// Close to tray and launch at log-in, redrawn whenever the desktop holder notifies.
class DesktopOptionsBody : public Gtk::Box {
 public:
  // The handlers are connected before the first refresh(), which is why refresh() has to silence
  // them while it sets the switches.
  DesktopOptionsBody(DesktopIntegrationProvider& desktop, const AppLocalizations& l10n)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), desktop_(desktop), l10n_(l10n) {
    tray_ = switchRow(l10n.minimizeToTray());
    launch_ = switchRow(l10n.launchAtStartupOption());
    launch_.detail->set_text(l10n.launchAtStartupDescription());
    launch_.row->set_margin_top(8);
    failed_ =
        smallLine(l10n.launchAtStartupFailed(), UiTheme::instance().theme().colorScheme.error);
    failed_->set_margin_top(8);
    // Keeps a show_all() on the dialog from revealing the failure line; only refresh() decides
    // whether it is seen.
    failed_->set_no_show_all(true);
    pack_start(*tray_.row, false, false);
    pack_start(*launch_.row, false, false);
    pack_start(*failed_, false, false);
    tray_.toggle->signal_state_set().connect(
        [this](bool on) {
          // Setting the switch from refresh() emits this signal too, and the guard stops that from
          // being written back as a user's choice. The write is a task that the handler starts
          // without waiting for it.
          if (!refreshing_) spawn(desktop_.setMinimizeToTray(on), "changing close to tray");
          // Returning false lets GTK's own handler run next and bring the switch's state in line
          // with its position; true would stop it there.
          return false;
        },
        false);
    launch_.toggle->signal_state_set().connect(
        [this](bool on) {
          // Works like the tray switch above. The failure line is not touched here but in
          // refresh(), when the holder notifies.
          if (!refreshing_) spawn(desktop_.setLaunchAtStartup(on), "changing launch at log-in");
          return false;
        },
        false);
    refresh();
    listener_ = desktop_.addListener([this] { refresh(); });
  }
  ~DesktopOptionsBody() override { listener_.disconnect(); }

 private:
  // Copies the holder's state into the widgets. The flag must cover each set_active() call, and
  // the code between setting and clearing it must not return early, or later clicks would be
  // ignored.
  void refresh() {
    refreshing_ = true;
    const bool tray = desktop_.trayAvailable();
    // Without a tray a hidden window could not come back: the switch stays off.
    tray_.detail->set_text(tray ? l10n_.minimizeToTrayDescription()
                                : l10n_.minimizeToTrayUnavailable());
    // With the option stored as on but no tray available, the switch shows off and cannot be
    // clicked, while the stored choice stays on and shows again once a tray is there.
    tray_.toggle->set_active(tray && desktop_.minimizeToTray());
    tray_.toggle->set_sensitive(tray);
    launch_.toggle->set_active(desktop_.launchAtStartup());
    failed_->set_visible(desktop_.autostartFailed());
    refreshing_ = false;
  }

  DesktopIntegrationProvider& desktop_;
  const AppLocalizations& l10n_;
  SwitchRow tray_{};
  SwitchRow launch_{};
  Gtk::Label* failed_ = nullptr;
  bool refreshing_ = false;
  sigc::connection listener_;
};

// A row of the settings list: icon and title.
Gtk::Button* listRow(const char* icon, const std::string& title, std::function<void()> onPressed) {
  return choiceRow(*Gtk::make_managed<AppIcon>(icon, 22), *Gtk::make_managed<Gtk::Label>(title),
                   std::move(onPressed));
}

using Opener = void (*)(Gtk::Widget&, SettingsDialogServices);

// The title is a pointer to a member function, not a text, so the static table holds no language:
// the words are fetched when the list is built.
struct ListEntry {
  const char* icon;
  const std::string& (AppLocalizations::*title)() const;
  Opener open;
};

}  // namespace

// Rounds to the nearest whole pixel, halves away from zero: 799.4 gives 799 and 799.5 gives 800.
std::string currentWindowWidthLine(const AppLocalizations& l10n, double width) {
  return l10n.desktopLayoutBreakpointCurrentWidth(std::llround(width));
}

// The texts are added as a child box instead of the button's own label, so the accessible name and
// description are set by hand. show_all() on the box makes its labels visible along with the row.
SettingsChoiceRow::SettingsChoiceRow(Gtk::RadioButton::Group& group, const std::string& title,
                                     const std::string& detail)
    : Gtk::RadioButton(group), title_(title) {
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  texts->pack_start(*heading, false, false);
  if (!detail.empty()) texts->pack_start(*smallLine(detail, mutedColor()), false, false);
  texts->set_margin_start(6);
  add(*texts);
  texts->show_all();
  set_margin_top(4);
  set_margin_bottom(4);
  setAccessible(*this, ATK_ROLE_RADIO_BUTTON, title);
  if (!detail.empty()) get_accessible()->set_description(detail);
}

// GTK's own radio handling moves the mark with the arrow keys, which here would store a choice and
// could close the dialog. This only moves the focus; choosing takes an activation. False passes
// the focus on, so a row that already has it is left at the next key.
bool SettingsChoiceRow::on_focus(Gtk::DirectionType) {
  // As any other control: a stop of its own, entered and left like the rows around it.
  if (!get_can_focus() || !is_sensitive() || has_focus()) return false;
  grab_focus();
  return true;
}

// The list's result is the function that opens the chosen dialog. A row only closes the list with
// that function, and the callback at the end calls it.
void showViewOptionsDialog(Gtk::Widget& context, SettingsDialogServices services) {
  static const ListEntry kEntries[] = {
      {"brightness_6", &AppLocalizations::themeMode, &showThemeModeDialog},
      {"palette", &AppLocalizations::colorStyle, &showColorStyleDialog},
      {"view_sidebar", &AppLocalizations::layoutOptions, &showDesktopLayoutBreakpointDialog},
      {"add_circle_outline", &AppLocalizations::addButtonGestureTitle, &showAddButtonGestureDialog},
      {"language", &AppLocalizations::appLanguage, &showAppLanguageDialog},
      {"event_note", &AppLocalizations::weeklyReviewTitle, &showWeeklyReviewDayDialog},
      {"calendar_today", &AppLocalizations::eventsDefaultView, &showDefaultEventsViewDialog},
      {"desktop_windows", &AppLocalizations::desktopOptions, &showDesktopOptionsDialog},
  };
  const AppLocalizations& l10n = services.catalog.l10n();
  const bool withDesktop = services.desktop != nullptr;
  showAppDialog<Opener>(
      context,
      [&l10n, withDesktop](DialogHandle<Opener>& handle) -> Gtk::Widget* {
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        for (const ListEntry& entry : kEntries) {
          // Without a desktop provider the last entry is left out and seven remain.
          if (entry.open == &showDesktopOptionsDialog && !withDesktop) continue;
          rows->pack_start(*listRow(entry.icon, (l10n.*entry.title)(),
                                    [weak = handle.weak(), open = entry.open] {
                                      if (auto shown = weak.lock()) shown->close(open);
                                    }),
                           false, false);
        }
        AppDialogParams params;
        params.title = l10n.view();
        params.content = rows;
        params.actions.push_back(closeButton(l10n, [weak = handle.weak()] {
          // Closes with no opener, so the callback below has nothing to open.
          if (auto shown = weak.lock()) shown->close(std::nullopt);
        }));
        return Gtk::make_managed<AppDialog>(std::move(params));
      },
      // The list is gone before the row's dialog opens: the two are never open together.
      [&context, services](std::optional<Opener> open) {
        // `services` is copied into the callback, which runs after this function has returned.
        // `context` is held by reference and must still exist when the list closes.
        if (open) (*open)(context, services);
      });
}

void showThemeModeDialog(Gtk::Widget& context, SettingsDialogServices services) {
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  ThemeProvider& theme = services.theme;
  openChoiceDialog<AppThemeMode>(
      context, services, l10n.themeMode(),
      {{AppThemeMode::light, l10n.light()},
       {AppThemeMode::cream, l10n.cream()},
       {AppThemeMode::dark, l10n.dark()},
       {AppThemeMode::midnight, l10n.midnight()},
       {AppThemeMode::black, l10n.black()},
       {AppThemeMode::system, l10n.system()}},
      [&settings] { return settings.themeMode(); },
      [&settings, &theme](const AppThemeMode& mode) {
        // Both holders need the mode: `settings` is the one the rows read and listen to, `theme`
        // the one that gets it applied. Setting only the theme would leave the mark where it was.
        settings.setThemeMode(mode);
        theme.setThemeMode(mode);
      },
      true);
}

void showColorStyleDialog(Gtk::Widget& context, SettingsDialogServices services) {
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  // The module colour sets follow at once; the theme's colour family at the next start.
  openChoiceDialog<ColorStyle>(
      context, services, l10n.colorStyle(),
      {{ColorStyle::colored, l10n.coloredPerModule()},
       {ColorStyle::neutral, l10n.neutral()},
       {ColorStyle::blue, l10n.blue()},
       {ColorStyle::green, l10n.green()},
       {ColorStyle::orange, l10n.orange()},
       {ColorStyle::yellow, l10n.yellow()},
       {ColorStyle::red, l10n.red()},
       {ColorStyle::grey, l10n.grey()},
       {ColorStyle::black, l10n.black()},
       {ColorStyle::teal, l10n.teal()}},
      [&settings] { return settings.colorStyle(); },
      [&settings](const ColorStyle& style) { settings.setColorStyle(style); }, true);
}

void showDesktopLayoutBreakpointDialog(Gtk::Widget& context, SettingsDialogServices services) {
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  openSettingsDialog(
      context, l10n.desktopLayoutBreakpointTitle(),
      [&settings, &l10n, &context](CloseDialog close, AppDialogParams& params) -> Gtk::Widget* {
        // The button goes into `params` here because the body has no access to the dialog's
        // actions.
        params.actions.push_back(closeButton(l10n, close));
        return Gtk::make_managed<BreakpointBody>(settings, l10n, context);
      },
      DialogLook::scrollableApp);
}

void showAddButtonGestureDialog(Gtk::Widget& context, SettingsDialogServices services) {
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  // The false keeps the dialog open after a choice, so both gestures can be tried in turn; each
  // click is stored at once.
  openChoiceDialog<AddButtonGesture>(
      context, services, l10n.addButtonGestureTitle(),
      {{AddButtonGesture::addThenCapture, l10n.addButtonGestureAddFirst(),
        l10n.addButtonGestureAddFirstDetail()},
       {AddButtonGesture::captureThenAdd, l10n.addButtonGestureCaptureFirst(),
        l10n.addButtonGestureCaptureFirstDetail()}},
      [&settings] { return settings.addButtonGesture(); },
      [&settings](const AddButtonGesture& gesture) { settings.setAddButtonGesture(gesture); },
      false, l10n.accountCancel(), DialogLook::plainAlert);
}

// An empty code is a choice of its own, the system's language, and matches the first row because
// two empty optionals compare equal.
void showAppLanguageDialog(Gtk::Widget& context, SettingsDialogServices services) {
  using Code = std::optional<std::string>;
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  // Each language in its own name, the same in every language.
  std::vector<Choice<Code>> choices{{std::nullopt, l10n.appLanguageSystem()},
                                    {"en", "English"},
                                    {"fr", "Français"},
                                    {"de", "Deutsch"},
                                    {"it", "Italiano"},
                                    {"es", "Español"},
                                    {"ro", "Română"}};
  openChoiceDialog<Code>(
      context, services, l10n.appLanguage(), std::move(choices),
      [&settings]() -> Code {
        if (!settings.appLanguage()) return std::nullopt;
        // The rows are compared with the result of this call and not with the code as stored, so
        // it has to come out in the form the list uses, such as "de".
        return canonicalLanguageCode(*settings.appLanguage());
      },
      [&settings](const Code& code) { settings.setAppLanguage(code); }, true);
}

void showWeeklyReviewDayDialog(Gtk::Widget& context, SettingsDialogServices services) {
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  // "Never" is an ordinary value of the setting, so it needs no special case: it is stored and
  // marked like a day.
  openChoiceDialog<WeeklyReviewDay>(
      context, services, l10n.weeklyReviewTitle(),
      {{WeeklyReviewDay::sunday, l10n.weeklyReviewSunday()},
       {WeeklyReviewDay::saturday, l10n.weeklyReviewSaturday()},
       {WeeklyReviewDay::friday, l10n.weeklyReviewFriday()},
       {WeeklyReviewDay::never, l10n.weeklyReviewNever()}},
      [&settings] { return settings.weeklyReviewDay(); },
      [&settings](const WeeklyReviewDay& day) { settings.setWeeklyReviewDay(day); }, false,
      l10n.accountCancel(), DialogLook::plainAlert);
}

void showDefaultEventsViewDialog(Gtk::Widget& context, SettingsDialogServices services) {
  const AppLocalizations& l10n = services.catalog.l10n();
  AppSettingsProvider& settings = services.settings;
  // Copied out as a pointer, since the callback runs after `services` has gone; it may be null.
  EventsProvider* events = services.events;
  openChoiceDialog<EventsDefaultView>(
      context, services, l10n.eventsDefaultView(),
      {{EventsDefaultView::day, l10n.eventsDefaultViewDay()},
       {EventsDefaultView::week, l10n.eventsDefaultViewWeek()},
       {EventsDefaultView::month, l10n.eventsDefaultViewMonth()}},
      [&settings] { return settings.eventsDefaultView(); },
      [&settings, events](const EventsDefaultView& view) {
        settings.setEventsDefaultView(view);
        // The setting is stored either way; an events holder, when there is one, is also told
        // directly so that it takes up the view.
        if (events) events->applyDefaultView(view, true);
      },
      true);
}

void showDesktopOptionsDialog(Gtk::Widget& context, SettingsDialogServices services) {
  // The provider is optional and is dereferenced below, so without it no dialog opens, even for a
  // caller that does not come from the list.
  if (!services.desktop) return;
  const AppLocalizations& l10n = services.catalog.l10n();
  DesktopIntegrationProvider& desktop = *services.desktop;
  // Uses the general opener because this body listens to the desktop holder, while
  // openChoiceDialog() follows the settings holder.
  openSettingsDialog(context, l10n.desktopOptions(),
                     [&desktop, &l10n](CloseDialog close, AppDialogParams& params) -> Gtk::Widget* {
                       params.actions.push_back(closeButton(l10n, close));
                       return Gtk::make_managed<DesktopOptionsBody>(desktop, l10n);
                     });
}

}  // namespace quorvel::ui
