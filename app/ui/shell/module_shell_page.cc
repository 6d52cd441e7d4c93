#include "app/ui/shell/module_shell_page.h"

#include "app/models/task_list.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/shell/left_menu_caption.h"
#include "app/ui/shell/project_view_entry.h"

namespace quorvel::ui {

// Either a colour key or an image is enough for a background; with neither, or with no list, the
// answer is none.
std::optional<PageBackground> PageBackground::ofList(const TaskList* list) {
  if (!list) return std::nullopt;
  PageBackground background{list->backgroundColorKey, list->backgroundImageAsset.value_or("")};
  if (!background.colorKey && background.imageAsset.empty()) return std::nullopt;
  return background;
}

namespace {

// The children are declared after the boxes that hold them, so they are destroyed first.
class EmptyModulePage : public ModuleShellPage {
 public:
  EmptyModulePage(AppModule module, const CatalogHolder& catalog,
                  const ProjectPickerServices* projects, WindowChrome& chrome)
      : module_(module), caption_(catalog, nullptr, chrome) {
    page_.get_style_context()->add_class("module-empty-page");
    name_.get_style_context()->add_class("app-panel-title");
    name_.set_valign(Gtk::ALIGN_CENTER);
    name_.set_halign(Gtk::ALIGN_CENTER);
    relabel(name_, catalog,
            [this](const AppLocalizations& l10n) { name_.set_text(moduleName(l10n, module_)); });
    page_.pack_start(name_, true, true);
    page_.show_all();
    menu_.get_style_context()->add_class("module-left-menu");
    // The header's height; the window's leading caption buttons sit there when it has any.
    header_.set_size_request(-1, static_cast<int>(appTopBarHeight));
    header_.pack_start(caption_, true, true);
    menu_.pack_start(header_, false, false);
    // The menu's widgets are shown one by one. The caption is left out, because it decides in its
    // own refresh() whether it is visible; the header keeps its height either way.
    header_.show();
    if (projects) {
      projectView_ = std::make_unique<ProjectViewEntry>(module, *projects);
      menu_.pack_start(*projectView_, false, false);
      projectView_->show();
    }
    menu_.show();
  }

  Gtk::Widget& page() override { return page_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations& l10n) const override {
    return moduleName(l10n, module_);
  }
  // There are no items here, so any id is refused.
  bool openItem(std::string_view) override { return false; }

 private:
  AppModule module_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label name_;
  Gtk::Box menu_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_;
  LeftMenuCaption caption_;
  std::unique_ptr<ProjectViewEntry> projectView_;
};

}  // namespace

// Without `projects` the menu has no project entry; without `chrome` the shared one is used.
std::unique_ptr<ModuleShellPage> makeEmptyModulePage(AppModule module, const CatalogHolder& catalog,
                                                     const ProjectPickerServices* projects,
                                                     WindowChrome* chrome) {
  return std::make_unique<EmptyModulePage>(module, catalog, projects,
                                           chrome ? *chrome : WindowChrome::shared());
}

}  // namespace quorvel::ui
