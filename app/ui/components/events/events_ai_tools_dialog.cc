#include "app/ui/components/events/events_ai_tools_dialog.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"

namespace quorvel::ui {
namespace {

constexpr color::Argb kAccentBlue = 0xFF2196F3;
constexpr int kMaxWidth = 480;

struct ToolEntry {
  EventAiTool tool;
  const char* icon;
  const std::string& (AppLocalizations::*title)() const;
  const std::string& (AppLocalizations::*description)() const;
};

const std::array<ToolEntry, 4> kTools = {{
    {EventAiTool::summarizeDay, "today", &AppLocalizations::eventsAiSummarizeDay,
     &AppLocalizations::eventsAiSummarizeDayDesc},
    {EventAiTool::summarizeWeek, "date_range", &AppLocalizations::eventsAiSummarizeWeek,
     &AppLocalizations::eventsAiSummarizeWeekDesc},
    {EventAiTool::generateEvents, "auto_awesome", &AppLocalizations::eventsAiGenerateEvents,
     &AppLocalizations::eventsAiGenerateEventsDesc},
    {EventAiTool::prepTasks, "checklist", &AppLocalizations::eventsAiPrepTasks,
     &AppLocalizations::eventsAiPrepTasksDesc},
}};

// A bounded width: the dialog never grows past its maximum.
class MaxWidthBox : public Gtk::Box {
 public:
  MaxWidthBox(Gtk::Widget& child, int maxWidth) : maxWidth_(maxWidth) { pack_start(child); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, std::min(natural, maxWidth_));
  }

 private:
  int maxWidth_;
};

// "Which event?": one row per event, its name on one line.
std::shared_ptr<DialogHandle<StoredEvent>> showEventChoiceDialog(
    Gtk::Widget& context, std::vector<StoredEvent> events, const CatalogHolder& catalog,
    DialogCallback<StoredEvent> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<StoredEvent>(
      context,
      [events = std::move(events), &l10n](DialogHandle<StoredEvent>& handle) -> Gtk::Widget* {
        auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (const StoredEvent& event : events) {
          auto* row = Gtk::manage(new Gtk::Button());
          row->set_relief(Gtk::RELIEF_NONE);
          auto* name = Gtk::manage(new Gtk::Label(event->name));
          name->set_xalign(0);
          name->set_ellipsize(Pango::ELLIPSIZE_END);
          row->add(*name);
          row->get_accessible()->set_name(event->name);
          row->signal_clicked().connect([&handle, event] { handle.close(event); });
          list->pack_start(*row, Gtk::PACK_SHRINK);
        }
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_propagate_natural_height(true);
        scroller->set_max_content_height(360);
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

EventsAiToolsPanel::EventsAiToolsPanel(EventAiToolsContext tools,
                                       std::weak_ptr<DialogHandle<bool>> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), params_(std::move(tools)), handle_(std::move(handle)) {
  const AppLocalizations& l10n = params_.catalog->l10n();
  set_name("__events_ai_tools__");
  auto* sparkle = Gtk::manage(new AppIcon("auto_awesome", 20, kAccentBlue));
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

bool EventsAiToolsPanel::stillShown() const {
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

void EventsAiToolsPanel::setBusy(bool busy) {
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

void EventsAiToolsPanel::runTool(EventAiTool tool) {
  if (busy_) return;
  setBusy(true);
  spawn(run(tool), "The events AI tool");
}

Task<void> EventsAiToolsPanel::run(EventAiTool tool) {
  const AliveToken::Watch watch = alive_.watch();
  EventAiToolsContext context = params_;
  std::weak_ptr<DialogHandle<bool>> handle = handle_;
  context.isShown = [watch, handle] {
    auto open = handle.lock();
    return watch.alive() && open && open->isOpen();
  };
  const CatalogHolder* catalog = params_.catalog;
  context.askPrompt = [this, watch, catalog]() -> Task<std::optional<std::string>> {
    if (!watch.alive()) co_return std::nullopt;
    co_return co_await awaitDialog<std::string>([this, catalog](DialogCallback<std::string> done) {
      return showEventsAiPromptDialog(*this, *catalog, std::move(done));
    });
  };
  context.chooseEvent =
      [this, watch, catalog](std::vector<StoredEvent> events) -> Task<std::optional<StoredEvent>> {
    if (!watch.alive()) co_return std::nullopt;
    co_return co_await awaitDialog<StoredEvent>(
        [this, catalog, events = std::move(events)](DialogCallback<StoredEvent> done) {
          return showEventChoiceDialog(*this, events, *catalog, std::move(done));
        });
  };
  EventAiOutcome outcome;
  try {
    outcome = co_await runEventAiTool(tool, std::move(context));
  } catch (...) {
    if (watch.alive()) setBusy(false);
    throw;
  }
  if (!watch.alive() || !stillShown()) co_return;
  setBusy(false);
  if (outcome.resultText) {
    showAiResultDialog(*this, eventsTabTheme(), *outcome.resultText, *params_.catalog);
  }
  if (outcome.snackText) {
    if (AppOverlay* overlay = AppOverlay::of(*this)) {
      overlay->snackBars().show(SnackBar{.text = *outcome.snackText});
    }
  }
  // The tool is done: the dialog goes, a result dialog it opened stays.
  if (outcome.close) {
    if (auto open = handle_.lock()) open->close(true);
  }
}

std::shared_ptr<DialogHandle<bool>> showEventsAiToolsDialog(Gtk::Widget& context,
                                                            EventAiToolsContext tools) {
  return showAppDialog<bool>(
      context,
      [tools = std::move(tools)](DialogHandle<bool>& handle) -> Gtk::Widget* {
        auto* panel = Gtk::manage(new EventsAiToolsPanel(tools, handle.weak()));
        AppDialogParams dialog;
        dialog.child = Gtk::manage(new MaxWidthBox(*panel, kMaxWidth));
        dialog.tabTheme = &eventsTabTheme();
        dialog.scrollable = false;
        dialog.insetPadding = AppDialogStyle::Insets{24, 40, 24, 40};
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [](std::optional<bool>) {});
}

std::shared_ptr<DialogHandle<std::string>> showEventsAiPromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<std::string>(
      context,
      [&l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* field = Gtk::manage(new Gtk::TextView());
        field->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        field->set_border_width(8);
        field->get_accessible()->set_name(l10n.eventsAiGenerateEventsHint());
        auto* hint = Gtk::manage(new Gtk::Label(l10n.eventsAiGenerateEventsHint()));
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
        // Three lines at first, six at most before it scrolls.
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_min_content_height(66);
        scroller->set_max_content_height(132);
        scroller->set_min_content_width(472);
        scroller->set_propagate_natural_height(true);
        scroller->add(*frame);
        field->get_buffer()->signal_changed().connect(
            [field, hint] { hint->set_visible(field->get_buffer()->size() == 0); });
        field->signal_map().connect([field] { field->grab_focus(); });

        auto* cancel = Gtk::manage(new AppButton(
            l10n.accountCancel(), [&handle] { handle.close(std::nullopt); },
            AppButtonVariant::text));
        auto* generate = Gtk::manage(new AppButton(
            l10n.eventsAiGenerateEvents(),
            [&handle, field] { handle.close(trimmedText(field->get_buffer()->get_text())); },
            AppButtonVariant::text));
        AppButton::moduleTextStyle(*cancel, &eventsTabTheme());
        AppButton::moduleTextStyle(*generate, &eventsTabTheme());

        AppDialogParams params;
        params.title = l10n.eventsAiGenerateEvents();
        params.content = scroller;
        params.actions = {cancel, generate};
        params.tabTheme = &eventsTabTheme();
        params.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
