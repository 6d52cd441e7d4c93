/*
 * Shows the events assistant's tool list and runs the chosen tool, supplying the dialogs it may
 * need on the way. A click goes through runTool to the coroutine run, which gives a copy of the
 * tool context callbacks for asking a prompt, choosing an event and, where possible, picking a
 * task list. runEventAiTool does the work and hands back an outcome, which run turns into a result
 * dialog, a short message or the closing of the panel. As the panel can disappear while a tool
 * waits, the callbacks and the final step go through a watch on its lifetime.
 */
#include "app/ui/components/events/events_ai_tools_dialog.h"

#include <utility>

#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"
#include "app/ui/components/sheets/task_extraction_flow.h"

namespace quorvel::ui {
namespace {

constexpr int kAiToolsDialogMaxWidth = 480;

// In the order of EventAiTool.
const std::vector<AiToolEntry> kTools = {
    {"today", &AppLocalizations::eventsAiSummarizeDay, &AppLocalizations::eventsAiSummarizeDayDesc},
    {"date_range", &AppLocalizations::eventsAiSummarizeWeek,
     &AppLocalizations::eventsAiSummarizeWeekDesc},
    {"auto_awesome", &AppLocalizations::eventsAiGenerateEvents,
     &AppLocalizations::eventsAiGenerateEventsDesc},
    {"checklist", &AppLocalizations::eventsAiPrepTasks, &AppLocalizations::eventsAiPrepTasksDesc},
};

// "Which event?": one row per event, its name on one line.
std::shared_ptr<DialogHandle<StoredEvent>> showEventChoiceDialog(
    Gtk::Widget& context, std::vector<StoredEvent> events, const CatalogHolder& catalog,
    DialogCallback<StoredEvent> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  // The builder owns the moved event list but holds the localizations by reference, so the catalog
  // must outlive the dialog.
  return showAppDialog<StoredEvent>(
      context,
      [events = std::move(events), &l10n](DialogHandle<StoredEvent>& handle) -> Gtk::Widget* {
        auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (const StoredEvent& event : events) {
          auto* row = Gtk::manage(new Gtk::Button());
          row->set_relief(Gtk::RELIEF_NONE);
          auto* name = ellipsizedLabel(event->name);
          row->add(*name);
          // The visible label may be cut short, so assistive technology gets the full name.
          row->get_accessible()->set_name(event->name);
          // Each row captures its own shared event, so the chosen one is handed on directly, with
          // no index to look up. Closing with it delivers it to onResult.
          row->signal_clicked().connect([&handle, event] { handle.close(event); });
          list->pack_start(*row, Gtk::PACK_SHRINK);
        }
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        growWithContent(*scroller, 360);
        scroller->set_min_content_width(320);
        scroller->add(*list);
        AppDialogParams dialog;
        dialog.title = l10n.eventsAiPrepTasksChoose();
        dialog.content = scroller;
        dialog.tabTheme = &eventsTabTheme();
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      std::move(onResult));
}

}  // namespace

EventsAiToolsPanel::EventsAiToolsPanel(EventAiToolsContext tools, TasksProvider* taskLists,
                                       std::weak_ptr<DialogHandle<bool>> handle)
    : AiToolsPanel(*tools.catalog, 20, kTools, std::move(handle)),
      params_(std::move(tools)),
      taskLists_(taskLists) {
  set_name("__events_ai_tools__");
}

void EventsAiToolsPanel::runTool(EventAiTool tool) {
  // A click while a tool is running is dropped, not queued.
  if (isBusy()) return;
  startRun(run(tool), "The events AI tool");
}

Task<void> EventsAiToolsPanel::run(EventAiTool tool) {
  const AliveToken::Watch watch = alive_.watch();
  EventAiToolsContext context = runContext(params_, watch);
  // Copied to a local so that the callbacks can capture the pointer itself instead of reaching
  // through params_.
  const CatalogHolder* catalog = params_.catalog;
  context.askPrompt = asker<std::string>(watch, [this, catalog](DialogCallback<std::string> done) {
    return showEventsAiPromptDialog(*this, *catalog, std::move(done));
  });
  context.chooseEvent =
      [this, watch, catalog](std::vector<StoredEvent> events) -> Task<std::optional<StoredEvent>> {
    // The tool may ask only after other waiting, when the panel could be gone. The watch is
    // therefore checked before `this` serves as the parent of a dialog, and a vanished panel
    // counts as no choice.
    if (!watch.alive()) co_return std::nullopt;
    // Named before the await: GCC 12 destroys the captures of a lambda that is a temporary inside
    // a co_await expression twice.
    auto chosen = awaitDialog<StoredEvent>(
        [this, catalog, events = std::move(events)](DialogCallback<StoredEvent> done) {
          return showEventChoiceDialog(*this, events, *catalog, std::move(done));
        });
    co_return co_await chosen;
  };
  // The picker is installed only when there are both a tasks provider in the context and a
  // provider of lists. Otherwise pickTaskList stays as runContext left it.
  if (params_.tasks && taskLists_) {
    TasksProvider* lists = taskLists_;
    context.pickTaskList = [this, watch, catalog, lists]() -> Task<TaskListPtr> {
      if (!watch.alive()) co_return nullptr;
      co_return co_await pickDestinationTaskList(*this, *lists, *catalog, &eventsTabTheme());
    };
  }
  auto outcome = co_await finish(watch, runEventAiTool(tool, std::move(context)));
  // Without an outcome the coroutine ends before it touches the panel again.
  if (!outcome) co_return;
  if (outcome->resultText) {
    showAiResultDialog(*this, eventsTabTheme(), *outcome->resultText, *params_.catalog);
  }
  if (outcome->snackText) showSnack(*outcome->snackText);
  // Closing comes last because the result dialog and the message above still use the panel. A tool
  // can leave close unset to keep the list open, for instance after an empty prompt.
  if (outcome->close) closeDone();
}

std::shared_ptr<DialogHandle<bool>> showEventsAiToolsDialog(Gtk::Widget& context,
                                                            EventAiToolsContext tools,
                                                            TasksProvider* taskLists) {
  return showAiToolsPanel(
      context,
      [tools = std::move(tools), taskLists](std::weak_ptr<DialogHandle<bool>> handle) {
        // The panel gets a copy of the tools, since the captures of this lambda are const. Its
        // weak handle does not keep the dialog alive, while taskLists is a plain pointer that must
        // outlive the panel or be null.
        return Gtk::manage(new EventsAiToolsPanel(tools, taskLists, std::move(handle)));
      },
      kAiToolsDialogMaxWidth, &eventsTabTheme(), AppDialogStyle::Insets{24, 40, 24, 40});
}

std::shared_ptr<DialogHandle<std::string>> showEventsAiPromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult) {
  // The heights below count 22 pixels a line: 66 for three lines and 132 for six. Enter does not
  // submit, which leaves it free for line breaks in a longer description.
  const AppLocalizations& l10n = catalog.l10n();
  // Three lines at first, six at most before it scrolls.
  return showAiPromptDialog(context, catalog,
                            AiPromptParams{.title = l10n.eventsAiGenerateEvents(),
                                           .hint = l10n.eventsAiGenerateEventsHint(),
                                           .theme = &eventsTabTheme(),
                                           .needsText = false,
                                           .enterSubmits = false,
                                           .minHeight = 66,
                                           .maxHeight = 132,
                                           .minWidth = 472},
                            std::move(onResult));
}

}  // namespace quorvel::ui
