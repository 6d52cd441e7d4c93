/*
 * Fits the shared tag picker to events by wrapping the EventsProvider in a store with the events
 * theme and its own name hint, then passing everything else through unchanged.
 */
#include "app/ui/components/events/events_tag_picker_dialog.h"

#include "app/models/app_module.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

const TabTheme& eventsTabTheme() {
  // Resolved from the current brightness on each call. Callers keep the address, so a store made
  // earlier retains the theme of that moment.
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(AppModule::events),
                            UiTheme::instance().brightness());
}

TagPickerStore eventTagPickerStore(EventsProvider& events) {
  TagPickerStore store = TagPickerStore::of(events);
  store.tabTheme = &eventsTabTheme();
  store.editNameHint = &AppLocalizations::taskTagNew;
  return store;
}

std::shared_ptr<DialogHandle<std::vector<std::string>>> EventsTagPickerDialog::show(
    Gtk::Widget& context, std::vector<StoredTag> tags, std::vector<std::string> selected,
    EventsProvider& events, const CatalogHolder& catalog, bool allowTagManagement,
    DialogCallback<std::vector<std::string>> onResult) {
  return TagPickerDialog::show(context, std::move(tags), std::move(selected),
                               eventTagPickerStore(events), catalog, allowTagManagement,
                               std::move(onResult));
}

}  // namespace quorvel::ui
