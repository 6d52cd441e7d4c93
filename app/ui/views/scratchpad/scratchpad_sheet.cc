#include "app/ui/views/scratchpad/scratchpad_sheet.h"

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/sheet_sections.h"

namespace quorvel::ui {

void packScratchpadSheetHeader(Gtk::Box& sheet, Gtk::Box& header, Gtk::Label& title,
                               const std::shared_ptr<DetailSheetFrame>& frame,
                               const CatalogHolder& catalog) {
  title.set_xalign(0);
  title.get_style_context()->add_class("app-dialog-title");
  header.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
  auto* close = Gtk::manage(new DetailSheetCloseButton(frame));
  header.pack_end(*close, Gtk::PACK_SHRINK);
  relabel(*close, catalog, [close](const AppLocalizations& l10n) {
    setTooltipAndName(*close, ATK_ROLE_PUSH_BUTTON, l10n.dialogCloseTooltip());
  });
  packSheetHeader(sheet, header);
}

}  // namespace quorvel::ui
