/*
 * Builds the header row of a scratchpad sheet and keeps a one-time note of lost input in the
 * preferences. The note is a single boolean: noting sets it, and taking it removes the key, so one
 * loss is reported once.
 */
#include "app/ui/views/scratchpad/scratchpad_sheet.h"

#include "app/services/preferences/preference_store.h"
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
  // The managed button belongs to the header once packed, while the title stays the caller's own
  // widget.
  auto* close = Gtk::manage(new DetailSheetCloseButton(frame));
  header.pack_end(*close, Gtk::PACK_SHRINK);
  relabel(*close, catalog, [close](const AppLocalizations& l10n) {
    setTooltipAndName(*close, ATK_ROLE_PUSH_BUTTON, l10n.dialogCloseTooltip());
  });
  packSheetHeader(sheet, header);
}

void noteScratchpadLostAtExit() {
  // Written out with the other settings as the application ends.
  preferenceStore().setBool(kScratchpadLostAtExitKey, true);
}

bool takeScratchpadLostAtExit() {
  PreferenceStore& preferences = preferenceStore();
  // A missing key counts as false, and nothing is removed then.
  if (!preferences.getBool(kScratchpadLostAtExitKey).value_or(false)) return false;
  preferences.remove(kScratchpadLostAtExitKey);
  return true;
}

}  // namespace quorvel::ui
