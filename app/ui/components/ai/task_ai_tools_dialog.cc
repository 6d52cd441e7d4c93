#include "app/ui/components/ai/task_ai_tools_dialog.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/defines/tab_themes.h"
#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
namespace {

constexpr color::Argb kAccentBlue = 0xFF2196F3;
constexpr int kMaxWidth = 480;

struct ToolEntry {
  TaskAiTool tool;
  const char* icon;
  const std::string& (AppLocalizations::*title)() const;
  const std::string& (AppLocalizations::*description)() const;
};

const std::array<ToolEntry, 4> kTools = {{
    {TaskAiTool::summarizeDueToday, "today", &AppLocalizations::aiToolsSummarizeDueToday,
     &AppLocalizations::aiToolsSummarizeDueTodayDesc},
    {TaskAiTool::rewriteList, "edit_note", &AppLocalizations::aiToolsRewriteList,
     &AppLocalizations::aiToolsRewriteListDesc},
    {TaskAiTool::summarizeList, "notes", &AppLocalizations::aiToolsSummarizeList,
     &AppLocalizations::aiToolsSummarizeListDesc},
    {TaskAiTool::generateTasks, "auto_awesome", &AppLocalizations::aiToolsGenerateTasks,
     &AppLocalizations::aiToolsGenerateTasksDesc},
}};

// A bounded width: the dialog never grows past its maximum.
class MaxWidthBin : public Gtk::Box {
 public:
  MaxWidthBin(Gtk::Widget& child, int maxWidth) : maxWidth_(maxWidth) { pack_start(child); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, std::min(natural, maxWidth_));
  }

 private:
  int maxWidth_;
};

}  // namespace

TaskAiToolsPanel::TaskAiToolsPanel(TaskAiToolsContext tools,
                                   std::weak_ptr<DialogHandle<bool>> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), params_(std::move(tools)), handle_(std::move(handle)) {
  const AppLocalizations& l10n = params_.catalog->l10n();
  auto* sparkle = Gtk::manage(new AppIcon("auto_awesome", 24, kAccentBlue));
  title_.set_text(l10n.aiTools());
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title");
  close_.add(*Gtk::manage(new AppIcon("close", 20)));
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text(l10n.close());
  close_.get_accessible()->set_name(l10n.close());
  close_.signal_clicked().connect([this] {
    if (auto handle = handle_.lock()) handle->close(std::nullopt);
  });
  header_.set_border_width(16);
  header_.pack_start(*sparkle, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  header_.pack_start(close_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  for (size_t i = 0; i < kTools.size(); ++i) {
    const ToolEntry& entry = kTools[i];
    if (i > 0) {
      auto* divider = Gtk::manage(new Gtk::Separator());
      divider->set_margin_start(56);
      tools_.pack_start(*divider, Gtk::PACK_SHRINK);
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
    row->set_border_width(12);
    row->pack_start(*Gtk::manage(new AppIcon(entry.icon, 24, kAccentBlue)), Gtk::PACK_SHRINK);
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* title = Gtk::manage(new Gtk::Label());
    title->set_markup("<span weight=\"500\">" + Glib::Markup::escape_text((l10n.*entry.title)()) +
                      "</span>");
    title->set_xalign(0);
    auto* description = Gtk::manage(new Gtk::Label((l10n.*entry.description)()));
    description->set_xalign(0);
    description->set_line_wrap(true);
    description->set_max_width_chars(48);
    description->get_style_context()->add_class("dim-label");
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*description, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(*row);
    button->get_accessible()->set_name((l10n.*entry.title)());
    button->signal_clicked().connect([this, tool = entry.tool] { runTool(tool); });
    toolButtons_[static_cast<int>(entry.tool)] = button;
    tools_.pack_start(*button, Gtk::PACK_SHRINK);
  }

  workingLabel_.set_text(l10n.aiToolsWorking());
  working_.set_border_width(32);
  working_.set_valign(Gtk::ALIGN_CENTER);
  working_.pack_start(spinner_, Gtk::PACK_SHRINK);
  working_.pack_start(workingLabel_, Gtk::PACK_SHRINK);
  body_.add(tools_, "tools");
  body_.add(working_, "working");
  body_.set_homogeneous(false);
  body_.set_vhomogeneous(false);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  body_.set_visible_child("tools");
}

bool TaskAiToolsPanel::stillShown() const {
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

void TaskAiToolsPanel::setBusy(bool busy) {
  busy_ = busy;
  close_.set_sensitive(!busy);
  if (busy) {
    spinner_.start();
    body_.set_visible_child("working");
  } else {
    spinner_.stop();
    body_.set_visible_child("tools");
  }
}

void TaskAiToolsPanel::runTool(TaskAiTool tool) {
  if (busy_) return;
  if (auto refused = refuseTaskAiTool(tool, *params_.pending, params_.catalog->l10n())) {
    showOutcome(*refused);
    return;
  }
  setBusy(true);
  spawn(run(tool), "The task AI tool");
}

Task<void> TaskAiToolsPanel::run(TaskAiTool tool) {
  const AliveToken::Watch watch = alive_.watch();
  TaskAiToolsContext context = params_;
  std::weak_ptr<DialogHandle<bool>> handle = handle_;
  context.isShown = [watch, handle] {
    auto open = handle.lock();
    return watch.alive() && open && open->isOpen();
  };
  const CatalogHolder* catalog = params_.catalog;
  context.askGoal = [this, watch, catalog]() -> Task<std::optional<std::string>> {
    if (!watch.alive()) co_return std::nullopt;
    co_return co_await awaitDialog<std::string>([this, catalog](DialogCallback<std::string> done) {
      return showAiGeneratePromptDialog(*this, *catalog, std::move(done));
    });
  };
  TaskAiOutcome outcome;
  try {
    outcome = co_await runTaskAiTool(tool, std::move(context));
  } catch (...) {
    if (watch.alive()) setBusy(false);
    throw;
  }
  if (!watch.alive() || !stillShown()) co_return;
  setBusy(false);
  showOutcome(outcome);
  // The tool is done: the dialog goes, a result dialog it opened stays.
  if (auto open = handle_.lock()) open->close(true);
}

void TaskAiToolsPanel::showOutcome(const TaskAiOutcome& outcome) {
  switch (outcome.kind) {
    case TaskAiOutcome::Kind::nothing:
      return;
    case TaskAiOutcome::Kind::snack:
      if (AppOverlay* overlay = AppOverlay::of(*this)) {
        overlay->snackBars().show(SnackBar{.text = outcome.text});
      }
      return;
    case TaskAiOutcome::Kind::resultDialog:
      showAiResultDialog(*this, TabThemes::blue, outcome.text, *params_.catalog);
      return;
  }
}

std::shared_ptr<DialogHandle<bool>> showTaskAiToolsDialog(Gtk::Widget& context,
                                                          TaskAiToolsContext tools) {
  return showAppDialog<bool>(
      context,
      [tools = std::move(tools)](DialogHandle<bool>& handle) -> Gtk::Widget* {
        auto* panel = Gtk::manage(new TaskAiToolsPanel(tools, handle.weak()));
        AppDialogParams dialog;
        dialog.child = Gtk::manage(new MaxWidthBin(*panel, kMaxWidth));
        dialog.tabTheme = &TabThemes::blue;
        dialog.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [](std::optional<bool>) {});
}

std::shared_ptr<DialogHandle<std::string>> showAiGeneratePromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<std::string>(
      context,
      [&l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* field = Gtk::manage(new Gtk::TextView());
        field->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        field->set_border_width(8);
        field->get_accessible()->set_name(l10n.aiToolsGenerateTasksDesc());
        auto* hint = Gtk::manage(new Gtk::Label(l10n.aiToolsGenerateTasksDesc()));
        hint->set_xalign(0);
        hint->set_yalign(0);
        hint->set_margin_start(10);
        hint->set_margin_top(8);
        hint->set_line_wrap(true);
        hint->get_style_context()->add_class("dim-label");
        auto* layered = Gtk::manage(new Gtk::Overlay());
        layered->add(*field);
        layered->add_overlay(*hint);
        layered->set_overlay_pass_through(*hint, true);
        auto* frame = Gtk::manage(new Gtk::Frame());
        frame->add(*layered);
        // Two lines at first, five at most before it scrolls.
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_min_content_height(48);
        scroller->set_max_content_height(110);
        scroller->set_propagate_natural_height(true);
        scroller->add(*frame);

        auto* cancel = Gtk::manage(new AppButton(
            l10n.accountCancel(), [&handle] { handle.close(std::nullopt); },
            AppButtonVariant::text));
        auto goal = [field] { return trimmedText(field->get_buffer()->get_text()); };
        auto* generate = Gtk::manage(new AppButton(
            l10n.aiToolsGenerateTasks(),
            [&handle, goal] {
              if (std::string text = goal(); !text.empty()) handle.close(std::move(text));
            },
            AppButtonVariant::text));
        AppButton::moduleTextStyle(*cancel, &TabThemes::blue);
        AppButton::moduleTextStyle(*generate, &TabThemes::blue);
        generate->set_sensitive(false);
        field->get_buffer()->signal_changed().connect([field, hint, generate, goal] {
          generate->set_sensitive(!goal().empty());
          hint->set_visible(field->get_buffer()->size() == 0);
        });
        // Enter submits (when there is a goal); Shift+Enter starts a new line.
        field->signal_key_press_event().connect(
            [generate](GdkEventKey* event) {
              const bool enter =
                  event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
              if (!enter || (event->state & GDK_SHIFT_MASK)) return false;
              if (generate->get_sensitive()) generate->clicked();
              return true;
            },
            false);
        field->signal_map().connect([field] { field->grab_focus(); });

        AppDialogParams params;
        params.title = l10n.aiToolsGenerateTasks();
        params.content = scroller;
        params.actions = {cancel, generate};
        params.tabTheme = &TabThemes::blue;
        params.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
