#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/events/events_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"

namespace quorvel::ui {

// The events module's colour set under the colored style, whatever style the module bar uses.
const TabTheme& eventsTabTheme();

// The event tags behind the shared tag picker: the events holder, the events colour set.
TagPickerStore eventTagPickerStore(EventsProvider& events);

// Chooses event tags: with management (the event editor) tags are also created, edited and
// deleted through the events holder at once; without (the tag filter) they are chips to tick.
// Answers the ticked ids (the given ones first, then those ticked here) on OK, none otherwise.
struct EventsTagPickerDialog {
  static std::shared_ptr<DialogHandle<std::vector<std::string>>> show(
      Gtk::Widget& context, std::vector<StoredTag> tags, std::vector<std::string> selected,
      EventsProvider& events, const CatalogHolder& catalog, bool allowTagManagement,
      DialogCallback<std::vector<std::string>> onResult);
};

}  // namespace quorvel::ui
