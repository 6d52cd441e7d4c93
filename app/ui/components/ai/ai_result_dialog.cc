#include "app/ui/components/ai/ai_result_dialog.h"

#include <utility>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {
namespace {

constexpr int kMaxBodyWidth = 520;
constexpr int kMaxBodyHeight = 420;

}  // namespace

std::shared_ptr<DialogHandle<bool>> showAiResultDialog(Gtk::Widget& context,
                                                       const TabTheme& tabTheme, std::string text,
                                                       const CatalogHolder& catalog,
                                                       std::function<void()> onClosed) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<bool>(
      context,
      [text = std::move(text), &l10n, &tabTheme](DialogHandle<bool>& handle) -> Gtk::Widget* {
        auto* body = Gtk::manage(new Gtk::Label(text));
        body->set_selectable(true);
        body->set_line_wrap(true);
        body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        body->set_xalign(0);
        body->set_yalign(0);
        body->set_max_width_chars(60);
        // Not focused on opening: the whole text would show selected.
        body->set_can_focus(true);
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_propagate_natural_width(true);
        scroller->set_propagate_natural_height(true);
        scroller->set_max_content_width(kMaxBodyWidth);
        scroller->set_max_content_height(kMaxBodyHeight);
        scroller->add(*body);

        auto* copy = Gtk::manage(new AppButton(
            l10n.copy(),
            [text, &l10n, weak = handle.weak(), scroller] {
              Gtk::Clipboard::get()->set_text(text);
              if (auto open = weak.lock(); open && open->isOpen()) {
                if (AppOverlay* overlay = AppOverlay::of(*scroller)) {
                  overlay->snackBars().show(SnackBar{.text = l10n.aiResultCopied()});
                }
              }
            },
            AppButtonVariant::text));
        auto* close = Gtk::manage(new AppButton(
            l10n.close(), [&handle] { handle.close(true); }, AppButtonVariant::text));
        AppButton::moduleTextStyle(*copy, &tabTheme);
        AppButton::moduleTextStyle(*close, &tabTheme);

        AppDialogParams params;
        params.title = l10n.aiToolsResult();
        params.content = scroller;
        params.actions = {copy, close};
        params.tabTheme = &tabTheme;
        params.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        if (onClosed) onClosed();
      });
}

}  // namespace quorvel::ui
