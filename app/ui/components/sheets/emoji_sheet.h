#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

struct EmojiGroup {
  CatalogText label;
  std::vector<std::string> emoji;  // UTF-8, some with the presentation selector U+FE0F
};

// The fixed emoji set in display order, built once.
const std::vector<EmojiGroup>& emojiGroups();

// 0.6 of the screen height, at most 520.
inline double emojiSheetHeight(double screenHeight) { return std::min(screenHeight * 0.6, 520.0); }

// A bottom sheet of the emoji groups; answers the tapped emoji, none when dismissed.
std::shared_ptr<DialogHandle<std::string>> showEmojiPicker(Gtk::Widget& context,
                                                           const TabTheme* tabTheme,
                                                           const CatalogHolder& catalog,
                                                           DialogCallback<std::string> onResult);

}  // namespace quorvel::ui
