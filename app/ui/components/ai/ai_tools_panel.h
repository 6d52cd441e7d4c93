#pragma once

#include <gtkmm.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/ai/ai_tools_frame.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// One row of a module's tools, in the order of the module's tool enumeration.
struct AiToolEntry {
  const char* icon;
  const std::string& (AppLocalizations::*title)() const;
  const std::string& (AppLocalizations::*description)() const;
};

// The icon, or `fallback` (when given) for an icon the theme lacks.
const char* aiToolIcon(const char* icon, const char* fallback);
// The snack bar over the window of `context`.
void showAiToolSnack(Gtk::Widget& context, const std::string& text);

// What the modules' tools dialogs share around their frame: the dialog they sit in, the shown
// test and the askers a run hands to its tool, and the end of a run. `ToolId` is the module's tool
// enumeration, whose values are the rows' indexes.
template <typename ToolId>
class AiToolsPanel : public AiToolsFrame {
 public:
  virtual void runTool(ToolId tool) = 0;
  Gtk::Button& toolButton(ToolId tool) {
    return AiToolsFrame::toolButton(static_cast<size_t>(tool));
  }

 protected:
  // `fallbackIcon`, when given, stands in for an icon the theme lacks.
  AiToolsPanel(const CatalogHolder& catalog, double sparkleSize,
               const std::vector<AiToolEntry>& entries, std::weak_ptr<DialogHandle<bool>> handle,
               const char* fallbackIcon = nullptr, color::Argb accent = kAiToolsBlue)
      : AiToolsFrame(
            {catalog.l10n().aiTools(), catalog.l10n().close(), catalog.l10n().aiToolsWorking()},
            sparkleSize, rows(this, entries, catalog.l10n(), fallbackIcon),
            [this] {
              if (auto open = handle_.lock()) open->close(std::nullopt);
            },
            accent),
        handle_(std::move(handle)) {}

  bool stillShown() const {
    auto handle = handle_.lock();
    return handle && handle->isOpen();
  }
  // The tool's shown test: the panel alive and its dialog open.
  std::function<bool()> shownTest(AliveToken::Watch watch) const {
    return [watch, handle = handle_] {
      auto open = handle.lock();
      return watch.alive() && open && open->isOpen();
    };
  }
  // A run starts: the panel is busy until `finish` says otherwise.
  void startRun(Task<void> run, std::string what) {
    setBusy(true);
    spawn(std::move(run), std::move(what));
  }
  // The tool's context for one run: `params` with the shown test of that run.
  template <typename Context>
  Context runContext(const Context& params, AliveToken::Watch watch) const {
    Context context = params;
    context.isShown = shownTest(watch);
    return context;
  }
  // An asker of the tool: the dialog `open` starts, over this panel while it lives.
  template <typename T>
  static std::function<Task<std::optional<T>>()> asker(AliveToken::Watch watch,
                                                       typename DialogAwaiter<T>::Opener open) {
    return [watch, open = std::move(open)]() -> Task<std::optional<T>> {
      if (!watch.alive()) co_return std::nullopt;
      // Named before the await: GCC 12 destroys the captures of a lambda that is a temporary
      // inside a co_await expression twice.
      DialogAwaiter<T> answer(open);
      co_return co_await answer;
    };
  }
  // Awaits the tool's run. None when the panel or its dialog went meanwhile; otherwise the panel
  // is no longer busy and the outcome is for it to show. A failure clears busy and passes on.
  template <typename Outcome>
  Task<std::optional<Outcome>> finish(AliveToken::Watch watch, Task<Outcome> run) {
    Outcome outcome;
    try {
      outcome = co_await std::move(run);
    } catch (...) {
      if (watch.alive()) setBusy(false);
      throw;
    }
    if (!watch.alive() || !stillShown()) co_return std::nullopt;
    setBusy(false);
    co_return outcome;
  }
  // The tool is done: the dialog goes, a result dialog it opened stays.
  void closeDone() {
    if (auto open = handle_.lock()) open->close(true);
  }
  void showSnack(const std::string& text) { showAiToolSnack(*this, text); }

  std::weak_ptr<DialogHandle<bool>> handle_;
  AliveToken alive_;

 private:
  static std::vector<AiToolsFrame::Tool> rows(AiToolsPanel* panel,
                                              const std::vector<AiToolEntry>& entries,
                                              const AppLocalizations& l10n,
                                              const char* fallbackIcon) {
    std::vector<AiToolsFrame::Tool> tools;
    for (size_t i = 0; i < entries.size(); ++i) {
      const AiToolEntry& entry = entries[i];
      tools.push_back({aiToolIcon(entry.icon, fallbackIcon), (l10n.*entry.title)(),
                       (l10n.*entry.description)(),
                       [panel, tool = static_cast<ToolId>(i)] { panel->runTool(tool); }});
    }
    return tools;
  }
};

// Opens a module's tools panel (what `makePanel` makes, managed, for the dialog's handle) in its
// dialog, at most `maxWidth` wide; the dialog's value is not used.
std::shared_ptr<DialogHandle<bool>> showAiToolsPanel(
    Gtk::Widget& context, std::function<Gtk::Widget*(std::weak_ptr<DialogHandle<bool>>)> makePanel,
    int maxWidth, const TabTheme* tabTheme,
    std::optional<AppDialogStyle::Insets> insetPadding = std::nullopt);

}  // namespace quorvel::ui
