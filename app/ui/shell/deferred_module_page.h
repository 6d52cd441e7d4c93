#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/shell/module_shell_page.h"

namespace quorvel::ui {

// Whether a module's data is in, and what tells that it may have come; none: always.
struct ModuleDataReady {
  std::function<bool()> loaded;
  sigc::signal<void()>* changed = nullptr;
};

// A module page that is built the first time it is needed: when the main view shows it or asks it
// to open an item. Until then it is an empty page and an empty menu slot, which hold the module's
// own once built; start-up then builds only the page it shows. A page whose module's data is not
// in yet stays empty until it is, and an item asked for meanwhile opens then.
class DeferredModulePage : public ModuleShellPage {
 public:
  using Build = std::function<std::unique_ptr<ModuleShellPage>()>;
  using DataReady = ModuleDataReady;

  explicit DeferredModulePage(Build build, DataReady ready = {});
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
  void build();

  Build build_;
  DataReady ready_;
  sigc::connection waiting_;
  std::optional<std::string> pendingItem_;
  std::unique_ptr<ModuleShellPage> built_;
  Gtk::Box page_;
  Gtk::Box menu_;
  sigc::connection changed_;
};

}  // namespace quorvel::ui
