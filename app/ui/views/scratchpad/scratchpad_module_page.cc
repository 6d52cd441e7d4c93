#include "app/ui/views/scratchpad/scratchpad_module_page.h"

#include "app/providers/auth_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/views/main_view.h"

namespace quorvel::ui {

ScratchpadModulePage::ScratchpadModulePage(ScratchpadViewServices services,
                                           std::unique_ptr<ScratchpadLeftMenu> menu)
    : scratchpad_(services.scratchpad), menu_(std::move(menu)), view_(std::move(services)) {}

ScratchpadModulePage::~ScratchpadModulePage() = default;

std::unique_ptr<ScratchpadModulePage> ScratchpadModulePage::forMainView(
    const MainViewHolders& holders, const CatalogHolder& catalog) {
  ScratchpadLeftMenuHooks hooks;
  if (holders.showToday) hooks.showToday = [show = holders.showToday] { show(false, {}); };
  hooks.projectClearers = holders.projectClearers;
  auto menu = std::make_unique<ScratchpadLeftMenu>(*holders.scratchpad, *holders.projects, catalog,
                                                   std::move(hooks), holders.account);
  ScratchpadViewServices services{*holders.scratchpad, catalog};
  services.projects = holders.projects;
  services.fileDialog = desktopFileDialog();
  services.opener = desktopUrlOpener();
  services.audioRecorder = desktopAudioRecorder();
  services.session = [&auth = holders.auth]() -> std::optional<std::pair<std::string, std::string>> {
    if (!auth.accessToken() || auth.accessToken()->empty()) return std::nullopt;
    return std::pair{*auth.accessToken(), auth.tokenTypeOrBearer()};
  };
  return std::make_unique<ScratchpadModulePage>(std::move(services), std::move(menu));
}

bool ScratchpadModulePage::openItem(std::string_view id) {
  return scratchpad_.selectPageById(std::string(id));
}

}  // namespace quorvel::ui
