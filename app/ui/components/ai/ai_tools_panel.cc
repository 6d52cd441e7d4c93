#include "app/ui/components/ai/ai_tools_panel.h"

#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

const char* aiToolIcon(const char* icon, const char* fallback) {
  return fallback == nullptr || hasIcon(icon) ? icon : fallback;
}

void showAiToolSnack(Gtk::Widget& context, const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(context)) {
    overlay->snackBars().show(SnackBar{.text = text});
  }
}

}  // namespace quorvel::ui
