#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/ui/shell/module_shell_page.h"

namespace quorvel::ui {

// A module page that is built the first time it is needed: when the main view shows it or asks it
// to open an item. Until then it is an empty page and an empty menu slot, which hold the module's
// own once built; start-up then builds only the page it shows.
class DeferredModulePage : public ModuleShellPage {
 public:
  using Build = std::function<std::unique_ptr<ModuleShellPage>()>;

  explicit DeferredModulePage(Build build);
  ~DeferredModulePage() override;

  bool built() const { return static_cast<bool>(built_); }

  void prepare() override;
  Gtk::Widget& page() override { return page_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations& l10n) const override;
  std::optional<std::size_t> count() const override;
  std::optional<PageBackground> background() const override;
  bool hasOptions() const override;
  std::string optionsTooltip(const AppLocalizations& l10n) const override;
  void showOptions(Gtk::Widget& anchor) override;
  bool openItem(std::string_view id) override;

 private:
  Build build_;
  std::unique_ptr<ModuleShellPage> built_;
  Gtk::Box page_;
  Gtk::Box menu_;
  sigc::connection changed_;
};

}  // namespace quorvel::ui
