/*
 * Two pickers shown in the shared dialog: a time picker made of an hour and a minute field, and a
 * date picker around a calendar. In both, OK reads the widget at the moment of closing and Cancel
 * closes without a value. The date picker also holds the choice within a first and a last day, by
 * disabling OK and by testing again before it closes.
 */
#include "app/ui/components/common/time_picker.h"

#include <algorithm>
#include <cstdio>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"

namespace quorvel::ui {
namespace {

void setUpField(Gtk::SpinButton& field, int max, const char* name) {
  field.set_range(0, max);
  // The second number is the page step: Page Up moves minutes by 5 but hours by 1.
  field.set_increments(1, max >= 59 ? 5 : 1);
  field.set_digits(0);
  field.set_numeric(true);
  // Going up from 59 gives 0; the hour field does not follow.
  field.set_wrap(true);
  field.set_width_chars(2);
  field.get_accessible()->set_name(name);
  // Two digits, as a clock shows them.
  field.signal_output().connect(
      [&field] {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", field.get_value_as_int());
        field.set_text(text);
        // True tells GTK that the text is already set, so its own formatting, which would show 7
        // instead of 07, is skipped.
        return true;
      },
      false);
}

// Packs a date into one number that sorts as dates do, ignoring the time of day: 9 March 2024
// becomes 20240309. Good for comparing only, not for counting days: 29 February and 1 March 2024
// differ by 72.
int dayNumber(const DateTime& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

}  // namespace

TimePicker::TimePicker(TimeOfDay initial) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {
  get_style_context()->add_class("app-time-picker");
  setUpField(hour_, 23, "hour");
  setUpField(minute_, 59, "minute");
  colon_.get_style_context()->add_class("app-time-picker-colon");
  pack_start(hour_, Gtk::PACK_SHRINK);
  pack_start(colon_, Gtk::PACK_SHRINK);
  pack_start(minute_, Gtk::PACK_SHRINK);
  set_halign(Gtk::ALIGN_CENTER);
  // After the ranges are set, since a value is clamped to its field's range, and before the
  // handlers are connected, so the initial time does not emit `changed_`.
  setValue(initial);
  hour_.signal_value_changed().connect([this] { changed_.emit(); });
  minute_.signal_value_changed().connect([this] { changed_.emit(); });
}

// Although const, this can change the fields: update() parses the typed text, brings it into range
// (75 minutes become 59) and may thereby emit `changed_`.
TimeOfDay TimePicker::value() const {
  // Typed digits count even before the field lost focus.
  const_cast<Gtk::SpinButton&>(hour_).update();
  const_cast<Gtk::SpinButton&>(minute_).update();
  return {hour_.get_value_as_int(), minute_.get_value_as_int()};
}

// Out-of-range parts are clamped one by one, so 24:60 becomes 23:59. Each field that changes emits
// `changed_` by itself: going from 09:59 to 10:00, listeners are first called while the picker
// stands at 10:59.
void TimePicker::setValue(TimeOfDay value) {
  hour_.set_value(std::clamp(value.hour, 0, 23));
  minute_.set_value(std::clamp(value.minute, 0, 59));
}

std::shared_ptr<DialogHandle<TimeOfDay>> showTimePickerDialog(Gtk::Widget& context,
                                                              TimeOfDay initial,
                                                              const TabTheme* tabTheme,
                                                              const CatalogHolder& catalog,
                                                              DialogCallback<TimeOfDay> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<TimeOfDay>(
      context,
      [initial, tabTheme, &l10n](DialogHandle<TimeOfDay>& handle) -> Gtk::Widget* {
        auto* picker = Gtk::manage(new TimePicker(initial));
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [&handle] { handle.close(std::nullopt); }, tabTheme);
        auto* ok = AppButton::moduleText(
            l10n.dialogOk(), [&handle, picker] { handle.close(picker->value()); }, tabTheme);
        AppDialogParams dialog;
        dialog.content = picker;
        dialog.actions = {cancel, ok};
        dialog.tabTheme = tabTheme;
        setInitialFocus(picker->hourField());
        auto* shown = Gtk::manage(new AppDialog(std::move(dialog)));
        // Without a title the dialog would be read by its first label, the colon.
        setAccessibleName(*shown, l10n.dialogSelectTime());
        return shown;
      },
      std::move(onResult));
}

std::shared_ptr<DialogHandle<DateTime>> showDatePickerDialog(Gtk::Widget& context,
                                                             DatePickerParams params,
                                                             const CatalogHolder& catalog,
                                                             DialogCallback<DateTime> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<DateTime>(
      context,
      [params, &l10n](DialogHandle<DateTime>& handle) -> Gtk::Widget* {
        auto* calendar = Gtk::manage(new Gtk::Calendar());
        // Gtk::Calendar counts months from 0, so March is 2; picked() adds the 1 back. The month
        // goes first so that the day is selected in the right one.
        calendar->select_month(params.initial.month() - 1, params.initial.year());
        calendar->select_day(params.initial.day());
        // Made without an action; `confirm` is attached below, once it exists.
        auto* ok = AppButton::moduleText(l10n.dialogOk(), nullptr, params.tabTheme);
        auto picked = [calendar] {
          guint year = 0, month = 0, day = 0;
          calendar->get_date(year, month, day);
          return DateTime::local(year, month + 1, day);
        };
        auto inRange = [params, picked] {
          const int d = dayNumber(picked());
          // Both limits are themselves allowed.
          return d >= dayNumber(params.first) && d <= dayNumber(params.last);
        };
        auto confirm = [&handle, picked, inRange] {
          // A double click does not pass through the OK button, so its disabled state alone would
          // not stop a day out of range.
          if (inRange()) handle.close(picked());
        };
        ok->setOnPressed(confirm);
        calendar->signal_day_selected_double_click().connect(confirm);
        auto refresh = [ok, inRange] { ok->set_sensitive(inRange()); };
        calendar->signal_day_selected().connect(refresh);
        // Turning the page changes the date the calendar reports, so OK has to be judged again
        // here too.
        calendar->signal_month_changed().connect(refresh);
        // The initial date was selected before the handlers were connected, so OK gets its first
        // state here.
        refresh();
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [&handle] { handle.close(std::nullopt); }, params.tabTheme);
        AppDialogParams dialog;
        dialog.content = calendar;
        dialog.actions = {cancel, ok};
        dialog.tabTheme = params.tabTheme;
        auto* shown = Gtk::manage(new AppDialog(std::move(dialog)));
        setAccessibleName(*shown, l10n.dialogSelectDate());
        return shown;
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
