/*
 * Builds two dialogs around the same scrolling, selectable text: one with Copy and Close, the
 * other with buttons and answers chosen by the caller. Both hand showAppDialog a function that
 * makes the content from textBody and wraps it with textDialog, and the buttons then close the
 * dialog through its handle. The theme and the localized texts are captured by reference, so they
 * have to stay alive while the dialog uses them.
 */
#include "app/ui/components/ai/ai_result_dialog.h"

#include <utility>

#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {
namespace {

constexpr int kMaxBodyWidth = 520;
constexpr int kMaxBodyHeight = 420;

// The text, selectable, in a box that scrolls past 520 × 420.
Gtk::Widget* textBody(const std::string& text) {
  // The label takes plain text, so any markup characters in it appear as they are.
  auto* body = Gtk::manage(new Gtk::Label(text));
  body->set_selectable(true);
  wrapLeft(*body, 60);
  // Lets a word longer than the line, such as a long path, break inside instead of widening the
  // label.
  body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body->set_yalign(0);
  // Reached by Tab, to select from the keyboard; the dialog opens on its Copy button instead, as
  // focused first the whole text would show selected and be read out as the focus's name.
  body->set_can_focus(true);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  growWithContent(*scroller, kMaxBodyHeight, kMaxBodyWidth);
  scroller->add(*body);
  return scroller;
}

Gtk::Widget* textDialog(std::string title, Gtk::Widget* body, std::vector<Gtk::Widget*> actions,
                        const TabTheme& tabTheme) {
  AppDialogParams params;
  params.title = std::move(title);
  params.content = body;
  params.actions = std::move(actions);
  params.tabTheme = &tabTheme;
  // The body already has its own scroller, so the title and the buttons stay in view while the
  // text moves.
  params.scrollable = false;
  return Gtk::manage(new AppDialog(std::move(params)));
}

}  // namespace

std::shared_ptr<DialogHandle<bool>> showAiResultDialog(Gtk::Widget& context,
                                                       const TabTheme& tabTheme, std::string text,
                                                       const CatalogHolder& catalog,
                                                       std::function<void()> onClosed) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<bool>(
      context,
      [text = std::move(text), &l10n, &tabTheme](DialogHandle<bool>& handle) -> Gtk::Widget* {
        Gtk::Widget* body = textBody(text);
        auto* copy = AppButton::moduleText(
            l10n.copy(),
            [text, &l10n, weak = handle.weak(), body] {
              Gtk::Clipboard::get()->set_text(text);
              // The text is on the clipboard by now whatever happens to the dialog. The notice
              // needs the overlay that body sits in, and body is a bare pointer, so it is touched
              // only while the handle still reports the dialog open.
              if (auto open = weak.lock(); open && open->isOpen()) {
                if (AppOverlay* overlay = AppOverlay::of(*body)) {
                  overlay->snackBars().show(SnackBar{.text = l10n.aiResultCopied()});
                }
              }
            },
            &tabTheme);
        setInitialFocus(*copy);
        auto* close = AppButton::moduleText(
            l10n.close(), [&handle] { handle.close(true); }, &tabTheme);
        return textDialog(l10n.aiToolsResult(), body, {copy, close}, tabTheme);
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        if (onClosed) onClosed();
      });
}

std::shared_ptr<DialogHandle<bool>> showAiTextDialog(Gtk::Widget& context,
                                                     const TabTheme& tabTheme, std::string title,
                                                     std::string text,
                                                     std::vector<AiTextDialogButton> buttons,
                                                     DialogCallback<bool> onResult) {
  return showAppDialog<bool>(
      context,
      [title = std::move(title), text = std::move(text), buttons = std::move(buttons),
       &tabTheme](DialogHandle<bool>& handle) -> Gtk::Widget* {
        std::vector<Gtk::Widget*> actions;
        for (const AiTextDialogButton& button : buttons) {
          auto* action = AppButton::moduleText(
              button.text, [&handle, answer = button.answer] { handle.close(answer); }, &tabTheme);
          actions.push_back(action);
        }
        return textDialog(title, textBody(text), std::move(actions), tabTheme);
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
