#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/ui/shell/module_shell_page.h"
#include "app/ui/views/scratchpad/scratchpad_left_menu.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"

namespace quorvel::ui {

struct MainViewHolders;

// The scratchpad module in the main view: its left menu over the pages, the page view, the title
// "Scratchpad" (no count, no options) and the opening of a page by id (it becomes the current
// page).
class ScratchpadModulePage : public ModuleShellPage {
 public:
  ScratchpadModulePage(ScratchpadViewServices services, std::unique_ptr<ScratchpadLeftMenu> menu);
  ~ScratchpadModulePage() override;
  // The page of the main view, with what the main view's holders offer.
  static std::unique_ptr<ScratchpadModulePage> forMainView(const MainViewHolders& holders,
                                                           const CatalogHolder& catalog);

  Gtk::Widget& page() override { return view_; }
  Gtk::Widget& leftMenu() override { return *menu_; }
  std::string title(const AppLocalizations& l10n) const override { return l10n.scratchpad(); }
  // False, and nothing chosen, for a page that is not shown (another project's, or gone).
  bool openItem(std::string_view id) override;

  ScratchpadLeftMenu& menu() { return *menu_; }
  ScratchpadView& view() { return view_; }

 private:
  ScratchpadProvider& scratchpad_;
  std::unique_ptr<ScratchpadLeftMenu> menu_;
  ScratchpadView view_;
};

}  // namespace quorvel::ui
