#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/time/date_time.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// A time of day, 00:00 to 23:59.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  bool operator==(const TimeOfDay&) const = default;
};

// Hours and minutes as two wrapping spin fields (arrows, wheel or typed digits).
class TimePicker : public Gtk::Box {
 public:
  explicit TimePicker(TimeOfDay initial = {});
  TimeOfDay value() const;
  void setValue(TimeOfDay value);
  Gtk::SpinButton& hourField() { return hour_; }
  Gtk::SpinButton& minuteField() { return minute_; }
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  Gtk::SpinButton hour_;
  Gtk::Label colon_{":"};
  Gtk::SpinButton minute_;
  sigc::signal<void()> changed_;
};

// A dialog with a time picker, Cancel and OK; the picked time, or none when cancelled.
std::shared_ptr<DialogHandle<TimeOfDay>> showTimePickerDialog(Gtk::Widget& context,
                                                              TimeOfDay initial,
                                                              const TabTheme* tabTheme,
                                                              const CatalogHolder& catalog,
                                                              DialogCallback<TimeOfDay> onResult);

// A day between `first` and `last` (local days, inclusive).
struct DatePickerParams {
  DateTime initial;
  DateTime first;
  DateTime last;
  const TabTheme* tabTheme = nullptr;
};

// The day as local midnight, or none when cancelled. Days outside the range cannot be confirmed.
std::shared_ptr<DialogHandle<DateTime>> showDatePickerDialog(Gtk::Widget& context,
                                                             DatePickerParams params,
                                                             const CatalogHolder& catalog,
                                                             DialogCallback<DateTime> onResult);

}  // namespace quorvel::ui
