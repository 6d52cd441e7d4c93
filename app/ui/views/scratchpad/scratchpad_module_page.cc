/*
 * Joins the scratchpad's left menu and its page view into one module page. forMainView turns the
 * main view's holders into menu hooks and view services; since the menu is built before the view,
 * its generate hooks reach the page through a shared slot that is filled last.
 */
#include "app/ui/views/scratchpad/scratchpad_module_page.h"

#include "app/providers/auth_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/views/common/main_view_holders.h"
#include "app/ui/views/scratchpad/scratchpad_generation.h"

namespace quorvel::ui {

// The services are moved into the view, so the provider is taken from them separately for
// openItem.
ScratchpadModulePage::ScratchpadModulePage(ScratchpadViewServices services,
                                           std::unique_ptr<ScratchpadLeftMenu> menu)
    : scratchpad_(services.scratchpad), menu_(std::move(menu)), view_(std::move(services)) {}

ScratchpadModulePage::~ScratchpadModulePage() = default;

std::unique_ptr<ScratchpadModulePage> ScratchpadModulePage::forMainView(
    const MainViewHolders& holders, const CatalogHolder& catalog) {
  ScratchpadLeftMenuHooks hooks;
  // Copies the function, so the hook does not refer to holders. Without it the hook stays empty
  // and the Today entry is hidden.
  if (holders.showToday) hooks.showToday = [show = holders.showToday] { show(false, {}); };
  hooks.projectClearers = holders.projectClearers;
  // The view exists only after the menu; both live as long as this page.
  auto selfSlot = std::make_shared<ScratchpadModulePage*>(nullptr);
  hooks.generateForCurrentPage = [selfSlot] {
    if (*selfSlot) (*selfSlot)->view().showGenerateMenu();
  };
  hooks.generateForPage = [selfSlot, &scratchpad = *holders.scratchpad](size_t index) {
    // Does nothing until the slot is filled, or if the page has gone since the menu opened.
    if (!*selfSlot || index >= scratchpad.pages().size()) return;
    // showGenerateMenu takes no index, so the page must become the current one first.
    scratchpad.selectPage(static_cast<std::ptrdiff_t>(index));
    (*selfSlot)->view().showGenerateMenu();
  };
  // No selectPage hook is set, so choosing a page goes straight to the provider.
  auto menu = std::make_unique<ScratchpadLeftMenu>(*holders.scratchpad, *holders.projects, catalog,
                                                   std::move(hooks), holders.account);
  ScratchpadViewServices services{*holders.scratchpad, catalog};
  services.projects = holders.projects;
  services.fileDialog = desktopFileDialog();
  services.opener = desktopUrlOpener();
  services.audioRecorder = desktopAudioRecorder();
  // Reads the token on each call, so a later sign-in or renewal is picked up. A missing or empty
  // token counts as no session.
  services.session = [&auth = holders.auth]() -> std::optional<std::pair<std::string, std::string>> {
    if (!auth.accessToken() || auth.accessToken()->empty()) return std::nullopt;
    return std::pair{*auth.accessToken(), auth.tokenTypeOrBearer()};
  };
  services.tasks = holders.tasks;
  services.notes = holders.notes;
  services.documents = holders.documents;
  auto page = std::make_unique<ScratchpadModulePage>(std::move(services), std::move(menu));
  *selfSlot = page.get();
  return page;
}

bool ScratchpadModulePage::openItem(std::string_view id) {
  return scratchpad_.selectPageById(std::string(id));
}

}  // namespace quorvel::ui
