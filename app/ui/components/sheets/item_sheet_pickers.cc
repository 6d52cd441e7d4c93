/*
 * Opens the project, colour, tag, day and time dialogs for a sheet and puts a check between their
 * answers and the caller's `choose`. The check is made of copies of the liveness watch and the
 * route query, and the dialog callbacks hold it themselves, so they work without this object once
 * the dialog is open. An answer that comes after the check has begun to fail is dropped silently.
 */
#include "app/ui/components/sheets/item_sheet_pickers.h"

#include "app/ui/components/common/task_color_picker.h"

namespace quorvel::ui {

// The reverse of the `value_or(0)` in backgroundColor(): 0 becomes an empty key and 7 stays 7.
std::optional<int64_t> colorKeyOf(int key) {
  if (key == 0) return std::nullopt;
  return key;
}

ItemSheetPickers::ItemSheetPickers(Gtk::Widget& sheet, const CatalogHolder& catalog,
                                   const TabTheme* tabTheme, AliveToken::Watch alive,
                                   std::function<bool()> routeOpen)
    : sheet_(sheet),
      catalog_(catalog),
      tabTheme_(tabTheme),
      alive_(std::move(alive)),
      routeOpen_(std::move(routeOpen)) {}

std::function<bool()> ItemSheetPickers::answers() const {
  // The route is asked only while the sheet lives: it asks the sheet.
  return [alive = alive_, routeOpen = routeOpen_] { return alive && routeOpen(); };
}

void ItemSheetPickers::project(ProjectsProvider& projects,
                               std::vector<ProjectReferenceClearer> clearers,
                               const std::optional<std::string>& held,
                               std::function<void(std::optional<std::string>)> choose) const {
  showProjectFieldPicker(
      sheet_, projects, catalog_, std::move(clearers), held, tabTheme_,
      [alive = alive_, held = &held, choose](const std::string& id) {
        // `held` is a pointer to the caller's own field, so the value compared is the current one,
        // not the one from when the picker opened. It is read only after `alive` has passed, so
        // the field must live as long as the sheet does. An empty field matches no id.
        if (alive && *held == id) choose(std::nullopt);
      },
      [answers = answers(), choose](std::optional<std::string> id) {
        if (answers()) choose(std::move(id));
      });
}

void ItemSheetPickers::backgroundColor(std::optional<int64_t> current,
                                       std::function<void(int key)> choose) const {
  showBackgroundColorPicker(sheet_, current, tabTheme_, catalog_.l10n(),
                            [answers = answers(), choose](std::optional<int64_t> key) {
                              if (answers()) choose(static_cast<int>(key.value_or(0)));
                            });
}

void ItemSheetPickers::tags(TagPickerStore store, std::vector<TaskTagPtr> tags,
                            std::vector<std::string> selected,
                            std::function<void(std::vector<std::string>)> choose) const {
  TagPickerDialog::show(sheet_, std::move(tags), std::move(selected), std::move(store), catalog_,
                        true,
                        [answers = answers(), choose](std::optional<std::vector<std::string>> ids) {
                          // No answer leaves the tags as they are, while an empty vector is still
                          // an answer and clears them.
                          if (ids && answers()) choose(std::move(*ids));
                        });
}

void ItemSheetPickers::day(DatePickerParams days, std::function<void(DateTime)> choose) const {
  // `days` is this method's own copy, so setting the theme doesn't change the caller's parameters.
  days.tabTheme = tabTheme_;
  showDatePickerDialog(sheet_, days, catalog_,
                       [answers = answers(), choose](std::optional<DateTime> picked) {
                         if (picked && answers()) choose(*picked);
                       });
}

void ItemSheetPickers::dayThenTime(DatePickerParams days, std::optional<TimeOfDay> time,
                                   std::function<void(DateTime)> choose) const {
  days.tabTheme = tabTheme_;
  Gtk::Widget* sheet = &sheet_;
  showDatePickerDialog(
      sheet_, days, catalog_,
      [sheet, catalog = &catalog_, tabTheme = tabTheme_, answers = answers(), time,
       choose](std::optional<DateTime> picked) {
        // This check must come before `*sheet` is used below, since the sheet may have gone while
        // the day dialog was open.
        if (!picked || !answers()) return;
        const DateTime now = DateTime::now();
        showTimePickerDialog(
            *sheet, time.value_or(TimeOfDay{now.hour(), now.minute()}), tabTheme, *catalog,
            [answers, day = *picked, choose](std::optional<TimeOfDay> at) {
              // The route can close while the second dialog is up, so it is asked again. Leaving
              // the time dialog without an answer drops the picked day too, and `choose` isn't
              // called.
              if (!at || !answers()) return;
              // Only the date part of the picked day is used: 12 March with 09:30 gives 12 March
              // 09:30 local time, with whatever time `day` carried replaced.
              choose(DateTime::local(day.year(), day.month(), day.day(), at->hour, at->minute));
            });
      });
}

}  // namespace quorvel::ui
