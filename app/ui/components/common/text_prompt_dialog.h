#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

enum class TextCapitalization { words, sentences, none };

struct TextPromptParams {
  std::string title;
  std::string hint;
  std::string initialValue;
  TextCapitalization capitalization = TextCapitalization::words;
  const TabTheme* tabTheme = nullptr;
};

// Asks for one line of text: the trimmed text on OK or Enter (possibly empty), none on Cancel,
// Escape or a tap beside the dialog.
std::shared_ptr<DialogHandle<std::string>> showTextPromptDialog(
    Gtk::Widget& context, TextPromptParams params, const CatalogHolder& catalog,
    DialogCallback<std::string> onResult);

// Leading and trailing white space (Unicode) removed.
std::string trimmedText(const Glib::ustring& text);

}  // namespace quorvel::ui
