#include "app/ui/views/scratchpad/scratchpad_module_page.h"

#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/views/main_view.h"

namespace quorvel::ui {

ScratchpadModulePage::ScratchpadModulePage(ScratchpadProvider& scratchpad,
                                           std::unique_ptr<ScratchpadLeftMenu> menu,
                                           const CatalogHolder& catalog)
    : scratchpad_(scratchpad),
      menu_(std::move(menu)),
      standIn_(makeEmptyModulePage(AppModule::scratchpad, catalog)) {}

ScratchpadModulePage::~ScratchpadModulePage() = default;

std::unique_ptr<ScratchpadModulePage> ScratchpadModulePage::forMainView(
    const MainViewHolders& holders, const CatalogHolder& catalog) {
  ScratchpadLeftMenuHooks hooks;
  if (holders.showToday) hooks.showToday = [show = holders.showToday] { show(false, {}); };
  hooks.projectClearers = holders.projectClearers;
  auto menu = std::make_unique<ScratchpadLeftMenu>(*holders.scratchpad, *holders.projects, catalog,
                                                   std::move(hooks), holders.account);
  return std::make_unique<ScratchpadModulePage>(*holders.scratchpad, std::move(menu), catalog);
}

bool ScratchpadModulePage::openItem(std::string_view id) {
  return scratchpad_.selectPageById(std::string(id));
}

}  // namespace quorvel::ui
