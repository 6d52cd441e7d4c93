/*
 * Picks a tool's icon, shows a tool's text in a snack bar and puts a module's panel into a dialog.
 * The panel is made inside the dialog's own builder, because only there does the handle exist that
 * the panel holds weakly to close the dialog.
 */
#include "app/ui/components/ai/ai_tools_panel.h"

#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

const char* aiToolIcon(const char* icon, const char* fallback) {
  return fallback == nullptr || hasIcon(icon) ? icon : fallback;
}

void showAiToolSnack(Gtk::Widget& context, const std::string& text) {
  // With no overlay to be found around the widget the text is dropped silently.
  if (AppOverlay* overlay = AppOverlay::of(context)) {
    overlay->snackBars().show(SnackBar{.text = text});
  }
}

std::shared_ptr<DialogHandle<bool>> showAiToolsPanel(
    Gtk::Widget& context, std::function<Gtk::Widget*(std::weak_ptr<DialogHandle<bool>>)> makePanel,
    int maxWidth, const TabTheme* tabTheme, std::optional<AppDialogStyle::Insets> insetPadding) {
  return showAppDialog<bool>(
      context,
      [makePanel = std::move(makePanel), maxWidth, tabTheme,
       insetPadding](DialogHandle<bool>& handle) -> Gtk::Widget* {
        AppDialogParams dialog;
        // The result is dereferenced at once, so `makePanel` must not return null.
        dialog.child = Gtk::manage(new MaxWidthBox(*makePanel(handle.weak()), maxWidth));
        dialog.tabTheme = tabTheme;
        dialog.scrollable = false;
        dialog.insetPadding = insetPadding;
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [](std::optional<bool>) {});
}

}  // namespace quorvel::ui
