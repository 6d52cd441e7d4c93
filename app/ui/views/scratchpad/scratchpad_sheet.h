#pragma once

#include <gtkmm.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "app/common/debug_log.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

// Opens a scratchpad sheet: the body `build` makes (it offers save, hasChanges and watch) in a
// DetailDialogBody of that width and height factor. The frame is made before the body; it reaches
// the body through a link while the body exists.
template <typename T, typename Body>
std::shared_ptr<DialogHandle<T>> showScratchpadSheet(
    Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme, double width,
    double heightFactor,
    std::function<Body*(DialogHandle<T>&, const std::shared_ptr<DetailSheetFrame>&)> build,
    DialogCallback<T> onResult) {
  struct Link {
    Body* body = nullptr;
    AliveToken::Watch alive;
    Body* get() const { return alive.alive() ? body : nullptr; }
  };
  auto link = std::make_shared<Link>();
  DetailSheetFrame::Params params;
  params.save = [link](std::function<void(DetailSheetSaveResult)> done) {
    if (Body* body = link->get())
      body->save(done);
    else
      done(DetailSheetSaveResult::nothing);
  };
  params.hasChanges = [link] {
    Body* body = link->get();
    return body && body->hasChanges();
  };
  params.tabTheme = tabTheme;
  params.catalog = &catalog;
  return showDetailSheet<T>(
      context, std::move(params),
      [link, build = std::move(build), width, heightFactor](
          DialogHandle<T>& handle, const std::shared_ptr<DetailSheetFrame>& frame) -> Gtk::Widget* {
        Body* body = build(handle, frame);
        link->body = body;
        link->alive = body->watch();
        return Gtk::manage(new DetailDialogBody(*body, width, heightFactor));
      },
      std::move(onResult));
}

// Packs the header row at the top of `sheet`: the title filling it, then the frame's close button.
void packScratchpadSheetHeader(Gtk::Box& sheet, Gtk::Box& header, Gtk::Label& title,
                               const std::shared_ptr<DetailSheetFrame>& frame,
                               const CatalogHolder& catalog);

// What a sheet that adds to the page stores before it closes with the value.
template <typename T>
using ScratchpadSheetStore = std::function<Task<void>(T value)>;

// A sheet's store failed while its window went, so what it held is lost unseen: the next start
// says so (scratchpadLostAtExitMessage). The preference key that carries it there.
inline constexpr const char* kScratchpadLostAtExitKey = "scratchpad_lost_at_exit";
void noteScratchpadLostAtExit();
// Whether the last run lost what a sheet held; the next call answers false.
bool takeScratchpadLostAtExit();

// Stores `value`, then closes the sheet with it and answers `saved`. The frame stays busy while
// the store runs; a failure is logged and said (scratchpadActionFailed) and leaves the sheet open
// with everything in it, answering `rejected`. A failure while the window goes (the store tried
// once more at exit) is said at the next start instead.
template <typename T>
void storeThenClose(Gtk::Widget& sheet, AliveToken::Watch watch, const CatalogHolder& catalog,
                    ScratchpadSheetStore<T> store, T value, std::weak_ptr<DialogHandle<T>> handle,
                    std::function<void(DetailSheetSaveResult)> done) {
  auto run = [](Gtk::Widget* sheet, AliveToken::Watch watch, const CatalogHolder* catalog,
                ScratchpadSheetStore<T> store, T value, std::weak_ptr<DialogHandle<T>> handle,
                std::function<void(DetailSheetSaveResult)> done) -> Task<void> {
    std::optional<std::string> failure;
    try {
      co_await store(value);
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    if (failure) {
      debugLog("scratchpad add action failed: " + *failure);
      AppOverlay* overlay = watch.alive() ? AppOverlay::of(*sheet) : nullptr;
      if (overlay && !overlay->tearingDown()) {
        overlay->snackBars().show(SnackBar{.text = catalog->l10n().scratchpadActionFailed()});
      } else {
        noteScratchpadLostAtExit();
      }
      done(DetailSheetSaveResult::rejected);
      co_return;
    }
    if (auto open = handle.lock(); open && open->isOpen()) open->close(std::move(value));
    done(DetailSheetSaveResult::saved);
  };
  spawn(run(&sheet, std::move(watch), &catalog, std::move(store), std::move(value),
            std::move(handle), std::move(done)),
        "scratchpad sheet store");
}

}  // namespace quorvel::ui
