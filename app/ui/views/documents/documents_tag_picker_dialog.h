#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class DocumentsProvider;
}

namespace quorvel::ui {

// The tags of one document: the documents holder's tags as chips to tick (the ticked ids in
// ticking order; a tag ticked off and on again goes to the end) and "New tag", which creates a
// tag shown ticked. Answers the ids on OK, none on Cancel or dismissal.
struct DocumentsTagPickerDialog {
  static constexpr int kWidth = 420;
  static std::shared_ptr<DialogHandle<std::vector<std::string>>> show(
      Gtk::Widget& context, std::vector<std::string> selected, DocumentsProvider& documents,
      const CatalogHolder& catalog, DialogCallback<std::vector<std::string>> onResult);
};

struct TagPickerStore;

// The tag filter of the documents menu ("All Tags"): chips to tick, OK with none shows every
// document again.
struct DocumentsTagsSheet {
  static constexpr int kMaxWidth = 560;
  static void style(TagPickerStore& store);
};

}  // namespace quorvel::ui
