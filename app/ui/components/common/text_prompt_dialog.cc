/*
 * Builds a one-line text prompt on the shared dialog. The builder callback makes the entry, its
 * two buttons and the dialog around them; OK and Enter run the same closure, which trims the
 * entry's text and closes the handle with it, while Cancel closes the handle without a value.
 */
#include "app/ui/components/common/text_prompt_dialog.h"

#include "app/ui/components/common/app_button.h"

namespace quorvel::ui {

std::string trimmedText(const Glib::ustring& text) {
  auto begin = text.begin(), end = text.end();
  while (begin != end && g_unichar_isspace(*begin)) ++begin;
  // `end` points one past the last character, so each round tests the one before it. Text of white
  // space alone has already brought `begin` to `end`, skips this loop and gives an empty string.
  while (end != begin) {
    auto last = end;
    --last;
    if (!g_unichar_isspace(*last)) break;
    end = last;
  }
  return Glib::ustring(begin, end).raw();
}

std::shared_ptr<DialogHandle<std::string>> showTextPromptDialog(
    Gtk::Widget& context, TextPromptParams params, const CatalogHolder& catalog,
    DialogCallback<std::string> onResult) {
  // The builder keeps a reference to these texts, not a copy, so they must still exist when it
  // runs.
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<std::string>(
      context,
      [params = std::move(params), &l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* field = Gtk::manage(new Gtk::Entry());
        field->set_text(params.initialValue);
        field->set_placeholder_text(params.hint);
        field->set_activates_default(false);
        // Hints to input methods such as on-screen keyboards; the text itself is not altered.
        switch (params.capitalization) {
          case TextCapitalization::words:
            field->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
            break;
          case TextCapitalization::sentences:
            field->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
            break;
          case TextCapitalization::none:
            field->set_input_hints(Gtk::INPUT_HINT_NONE);
            break;
        }
        field->get_accessible()->set_name(params.hint);
        auto submit = [&handle, field] { handle.close(trimmedText(field->get_text())); };
        field->signal_activate().connect(submit);
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [&handle] { handle.close(std::nullopt); }, params.tabTheme);
        auto* ok = AppButton::moduleText(l10n.dialogOk(), submit, params.tabTheme);
        AppDialogParams dialog;
        dialog.title = params.title;
        dialog.content = field;
        dialog.actions = {cancel, ok};
        dialog.tabTheme = params.tabTheme;
        auto* widget = Gtk::manage(new AppDialog(std::move(dialog)));
        // Focused once shown, caret after the initial text.
        field->signal_map().connect([field] {
          field->grab_focus();
          // Must follow the focus grab, which can select the whole text: the next key would then
          // replace it.
          field->set_position(-1);
        });
        return widget;
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
