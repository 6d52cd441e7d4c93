#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/detail_sheet_frame.h"

namespace quorvel::ui {

// Whether an item sheet's dialog is still showing.
inline bool itemSheetOpen(const std::weak_ptr<DialogHandle<bool>>& handle) {
  auto open = handle.lock();
  return open && open->isOpen();
}

// Closes an item sheet as a save that is done (`true`), unless it has gone.
inline void closeItemSheet(const std::weak_ptr<DialogHandle<bool>>& handle) {
  if (auto open = handle.lock()) open->close(true);
}

// How an item sheet opens in its frame. The frame is made before the sheet and reaches it through
// a link while the sheet exists; the sheet runs the hook at `onDestroyed` as it goes.
template <typename Sheet>
struct ItemSheetOpening {
  const TabTheme* tabTheme = nullptr;
  const CatalogHolder* catalog = nullptr;
  // Runs the sheet's save; empty for a sheet that cannot be changed (leaving then discards).
  std::function<void(Sheet&, DetailSheetSaveMoment, std::function<void(DetailSheetSaveResult)>)>
      save;
  // Makes the sheet (managed).
  std::function<Sheet*(DialogHandle<bool>&, const std::shared_ptr<DetailSheetFrame>&)> make;
  std::function<void()> Sheet::*onDestroyed = nullptr;
  // Wraps the made sheet in the body the dialog shows.
  std::function<Gtk::Widget*(Sheet&)> body;
  // Runs however the sheet closes, with the sheet while it still exists (else null).
  std::function<void(Sheet*)> closed;
};

// Opens an item sheet through `showDetailSheet`: a save with the sheet gone counts as saved, and
// there are changes only while the sheet exists and says so (`hasUnsavedChanges`).
template <typename Sheet>
std::shared_ptr<DialogHandle<bool>> showItemSheet(Gtk::Widget& context,
                                                  ItemSheetOpening<Sheet> opening) {
  struct Link {
    Sheet* sheet = nullptr;
  };
  auto link = std::make_shared<Link>();
  DetailSheetFrame::Params params;
  if (opening.save) {
    auto saveAt = [link, save = std::move(opening.save)](DetailSheetSaveMoment moment) {
      return [link, save, moment](std::function<void(DetailSheetSaveResult)> done) {
        if (link->sheet)
          save(*link->sheet, moment, std::move(done));
        else
          done(DetailSheetSaveResult::saved);
      };
    };
    params.save = saveAt(DetailSheetSaveMoment::leaving);
    params.saveAtExit = saveAt(DetailSheetSaveMoment::exit);
  }
  params.hasChanges = [link] { return link->sheet && link->sheet->hasUnsavedChanges(); };
  params.tabTheme = opening.tabTheme;
  params.catalog = opening.catalog;
  return showDetailSheet<bool>(
      context, std::move(params),
      [link, make = std::move(opening.make), body = std::move(opening.body),
       onDestroyed = opening.onDestroyed](DialogHandle<bool>& handle,
                                          const std::shared_ptr<DetailSheetFrame>& frame) {
        Sheet* sheet = make(handle, frame);
        link->sheet = sheet;
        sheet->*onDestroyed = [link] { link->sheet = nullptr; };
        return body(*sheet);
      },
      [link, closed = std::move(opening.closed)](std::optional<bool>) {
        if (closed) closed(link->sheet);
      });
}

}  // namespace quorvel::ui
