#include "app/ui/components/common/confirm_dialog.h"

#include <utility>

#include "app/ui/components/common/app_button.h"

namespace quorvel::ui {

std::shared_ptr<DialogHandle<bool>> showConfirmDialog(Gtk::Widget& context,
                                                      ConfirmDialogParams params,
                                                      DialogCallback<bool> onResult) {
  return showAppDialog<bool>(
      context,
      [params = std::move(params)](DialogHandle<bool>& handle) -> Gtk::Widget* {
        auto answer = [weak = handle.weak()](bool yes) {
          return [weak, yes] {
            if (auto open = weak.lock()) open->close(yes);
          };
        };
        auto* cancel =
            Gtk::make_managed<AppButton>(params.cancelLabel, answer(false), AppButtonVariant::text);
        AppButton::moduleTextStyle(*cancel, params.tabTheme);
        auto* confirm =
            Gtk::make_managed<AppButton>(params.confirmLabel, answer(true), AppButtonVariant::text);
        AppButton::redTextStyle(*confirm);
        auto* message = Gtk::make_managed<Gtk::Label>(params.message);
        message->set_line_wrap(true);
        message->set_xalign(0);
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
