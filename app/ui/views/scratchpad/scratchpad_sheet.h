#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/detail_sheet_frame.h"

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

}  // namespace quorvel::ui
