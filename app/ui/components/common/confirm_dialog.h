#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/defines/tab_themes.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

struct ConfirmDialogParams {
  // None: the dialog has no title.
  std::string title = {};
  std::string message = {};
  // The answer no, in the module's text style.
  std::string cancelLabel = {};
  // The answer yes, in the red text style.
  std::string confirmLabel = {};
  const TabTheme* tabTheme = nullptr;
};

// A destructive confirmation answered yes (true) or no (false); a tap beside it or Escape answers
// nothing, which callers treat as no.
std::shared_ptr<DialogHandle<bool>> showConfirmDialog(Gtk::Widget& context,
                                                      ConfirmDialogParams params,
                                                      DialogCallback<bool> onResult);

}  // namespace quorvel::ui
