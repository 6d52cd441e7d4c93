#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// Shows a text the assistant produced (or a failure's text) in the caller's module colours:
// selectable, scrolling inside at most 520 × 420, with Copy (stays open) and Close. `onClosed`
// runs when it closes.
std::shared_ptr<DialogHandle<bool>> showAiResultDialog(Gtk::Widget& context,
                                                       const TabTheme& tabTheme, std::string text,
                                                       const CatalogHolder& catalog,
                                                       std::function<void()> onClosed = {});

// A button of `showAiTextDialog` and the answer it closes the dialog with.
struct AiTextDialogButton {
  std::string text;
  bool answer;
};

// A text under `title`, shown as the result dialog shows it, with buttons that close the dialog
// with their answers; a click outside answers none.
std::shared_ptr<DialogHandle<bool>> showAiTextDialog(Gtk::Widget& context,
                                                     const TabTheme& tabTheme, std::string title,
                                                     std::string text,
                                                     std::vector<AiTextDialogButton> buttons,
                                                     DialogCallback<bool> onResult);

}  // namespace quorvel::ui
