#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/l10n/catalog_holder.h"
#include "app/models/app_module.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/shell/window_chrome.h"

namespace quorvel {
struct TaskList;
}

namespace quorvel::ui {

// What a page shows behind itself: the selected list's picture (a file name under the bundled
// "backgrounds" folder), else its colour from the task colour palette (the dark tone in a dark
// theme). Neither usable: the content colour.
struct PageBackground {
  std::optional<int64_t> colorKey;
  std::string imageAsset;

  // The background the list asks for; none without a list or when it asks for none.
  static std::optional<PageBackground> ofList(const TaskList* list);
  bool operator==(const PageBackground&) const = default;
};

// What a module hands the main view: its page, its left menu, the scope title of the top bar and
// its options button. The main view keeps both widgets for its whole life and only switches which
// one is shown, so a module page keeps its scroll position and editors across switches.
class ModuleShellPage {
 public:
  virtual ~ModuleShellPage() = default;

  // Called before the page is first shown; a page may put off building its content until then.
  virtual void prepare() {}
  virtual Gtk::Widget& page() = 0;
  virtual Gtk::Widget& leftMenu() = 0;

  // The top bar title of the current scope.
  virtual std::string title(const AppLocalizations& l10n) const = 0;
  // The number of items in the scope, shown after the title as " (n)"; none for no count.
  virtual std::optional<std::size_t> count() const { return std::nullopt; }
  // The page area's background while this page is shown; none: the content colour.
  virtual std::optional<PageBackground> background() const { return std::nullopt; }

  // The tune button of the top bar; absent when the module has no options.
  virtual bool hasOptions() const { return false; }
  virtual std::string optionsTooltip(const AppLocalizations&) const { return {}; }
  // Opens the module's options menu anchored at `anchor`.
  virtual void showOptions(Gtk::Widget& anchor) { static_cast<void>(anchor); }

  // Opens the detail view of the item with this id; false (and nothing shown) when there is none.
  virtual bool openItem(std::string_view id) = 0;

  // Emitted by the module when its title, count, options or background change; the main view
  // then redraws the top bar (while this page is shown) and this page's background only.
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// The stand-in of a module whose screens are not there yet: an empty page named after the module,
// a left menu with only the project view entry (none without `projects`), no options, and no
// item to open. The menu's header carries the window's leading caption buttons (`chrome`, none:
// the process's).
std::unique_ptr<ModuleShellPage> makeEmptyModulePage(
    AppModule module, const CatalogHolder& catalog, const ProjectPickerServices* projects = nullptr,
    WindowChrome* chrome = nullptr);

}  // namespace quorvel::ui
