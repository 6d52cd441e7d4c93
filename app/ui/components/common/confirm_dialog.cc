/*
 * Builds a two-button question on top of showAppDialog: each button closes the dialog's handle
 * with its own answer, and onResult is passed through to receive the outcome.
 */
#include "app/ui/components/common/confirm_dialog.h"

#include <utility>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {

std::shared_ptr<DialogHandle<bool>> showConfirmDialog(Gtk::Widget& context,
                                                      ConfirmDialogParams params,
                                                      DialogCallback<bool> onResult) {
  return showAppDialog<bool>(
      context,
      [params = std::move(params)](DialogHandle<bool>& handle) -> Gtk::Widget* {
        // Makes the click handler for one answer; calling it closes nothing yet. The handle is
        // held weakly, so the buttons do not keep it alive and a press after it is gone does
        // nothing.
        auto answer = [weak = handle.weak()](bool yes) {
          return [weak, yes] {
            if (auto open = weak.lock()) open->close(yes);
          };
        };
        auto* cancel = AppButton::moduleText(params.cancelLabel, answer(false), params.tabTheme);
        auto* confirm = AppButton::redText(params.confirmLabel, answer(true));
        auto* message = wrappedLabel(params.message);
        AppDialogParams dialog;
        dialog.title = params.title;
        dialog.content = message;
        dialog.actions = {cancel, confirm};
        dialog.tabTheme = params.tabTheme;
        return Gtk::make_managed<AppDialog>(std::move(dialog));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
