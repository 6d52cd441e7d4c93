#include "app/ui/components/events/events_tag_picker_dialog.h"

#include "app/models/app_module.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"

namespace quorvel::ui {

const TabTheme& eventsTabTheme() {
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(AppModule::events),
                            UiTheme::instance().brightness());
}

std::shared_ptr<DialogHandle<std::vector<std::string>>> EventsTagPickerDialog::show(
    Gtk::Widget& context, std::vector<StoredTag> tags, std::vector<std::string> selected,
    EventsProvider& events, const CatalogHolder& catalog, bool allowTagManagement,
    DialogCallback<std::vector<std::string>> onResult) {
  TagPickerStore store;
  store.tags = [&events] { return events.tags(); };
  store.create = [&events](int64_t color, const std::string& name) {
    return events.createTag(color, name);
  };
  store.update = [&events](const TaskTag& tag) { events.updateTag(tag); };
  store.remove = [&events](const std::string& id) { events.deleteTag(id); };
  store.tabTheme = &eventsTabTheme();
  store.editNameHint = &AppLocalizations::taskTagNew;
  return TagPickerDialog::show(context, std::move(tags), std::move(selected), std::move(store),
                               catalog, allowTagManagement, std::move(onResult));
}

}  // namespace quorvel::ui
