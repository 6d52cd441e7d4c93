#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"

namespace quorvel {
class ProjectsProvider;
}

namespace quorvel::ui {

// A colour answer as the item sheets keep it: 0 is no colour.
std::optional<int64_t> colorKeyOf(int key);

// The pickers the item sheets (tasks, events, notes) open for the fields they share, in the
// sheet's colours. An answer reaches the sheet only while it lives and its route is still open.
// Made when a picker opens: it watches the sheet from then on.
class ItemSheetPickers {
 public:
  ItemSheetPickers(Gtk::Widget& sheet, const CatalogHolder& catalog, const TabTheme* tabTheme,
                   AliveToken::Watch alive, std::function<bool()> routeOpen);

  // A project, or none. Deleting in the picker the project the sheet holds (`held`, read at that
  // moment) lets it go through `choose(nullopt)` even after the route has closed.
  void project(ProjectsProvider& projects, std::vector<ProjectReferenceClearer> clearers,
               const std::optional<std::string>& held,
               std::function<void(std::optional<std::string>)> choose) const;
  // The background colour: `choose` gets the palette key, 0 for no colour.
  void backgroundColor(std::optional<int64_t> current, std::function<void(int key)> choose) const;
  // Tags from `store`, managed there as they are ticked.
  void tags(TagPickerStore store, std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
            std::function<void(std::vector<std::string>)> choose) const;
  // A day.
  void day(DatePickerParams days, std::function<void(DateTime)> choose) const;
  // A day, then its time of day from `time` (none: the time it is when the day is picked);
  // `choose` gets the local moment.
  void dayThenTime(DatePickerParams days, std::optional<TimeOfDay> time,
                   std::function<void(DateTime)> choose) const;

 private:
  // The sheet still answers: it lives and its route is open.
  std::function<bool()> answers() const;

  Gtk::Widget& sheet_;
  const CatalogHolder& catalog_;
  const TabTheme* tabTheme_;
  AliveToken::Watch alive_;
  std::function<bool()> routeOpen_;
};

}  // namespace quorvel::ui
