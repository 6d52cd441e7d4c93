#include "app/ui/views/events/task_block_strip.h"

#include <algorithm>

#include "app/providers/links/links_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/pull_to_search.h"

namespace quorvel::ui {
namespace {

constexpr double kChipHeight = 40;

// A rounded outline on the highest surface colour, in the error colour while the task is overdue.
class StripChip : public Gtk::EventBox {
 public:
  explicit StripChip(bool overdue) : overdue_(overdue) {
    set_visible_window(false);
    set_app_paintable(true);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ColorScheme& scheme = currentScheme();
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 20);
    setSourceArgb(cr, scheme.surfaceContainerHighest);
    cr->fill_preserve();
    setSourceArgb(cr, overdue_ ? scheme.error : color::withAlpha(scheme.outlineVariant, 0.5));
    cr->set_line_width(1);
    cr->stroke();
    return Gtk::EventBox::on_draw(cr);
  }

 private:
  bool overdue_;
};

}  // namespace

std::set<std::string> placedTaskIds(const EventsProvider& events, const LinksProvider* links) {
  std::set<std::string> placed;
  if (!links) return placed;
  const std::string_view eventsKey = backendKey(AppModule::events);
  const std::string_view tasksKey = backendKey(AppModule::tasks);
  for (const auto& event : events.allEvents()) {
    if (event->deletedAt) continue;
    for (const auto& link : links->repository().linksFor(AppModule::events, event->id)) {
      auto other = link->otherEnd(eventsKey, event->id);
      if (other && other->module == tasksKey) placed.insert(other->id);
    }
  }
  return placed;
}

TaskBlockStrip::TaskBlockStrip(EventsViewContext context,
                               std::function<std::vector<DateTime>()> days)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(std::move(context)), days_(std::move(days)) {
  get_style_context()->add_class("events-task-strip");
  auto* handle = Gtk::make_managed<AppIcon>("drag_indicator", 14);
  hint_.pack_start(*handle, false, false);
  hintLabel_.set_xalign(0);
  hintLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
  hintLabel_.get_style_context()->add_class("dim-label");
  hint_.pack_start(hintLabel_, true, true);
  pack_start(hint_, false, false);
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller_.set_size_request(-1, static_cast<int>(kChipHeight));
  scroller_.set_margin_top(6);
  scroller_.set_margin_bottom(8);
  scroller_.add(chips_);
  pack_start(scroller_, false, false);
  relabel(*this, context_.catalog,
          [this](const AppLocalizations& l10n) { hintLabel_.set_text(l10n.taskBlockStripHint()); });
  set_no_show_all(true);
  show_all_children();
  if (context_.tasks) context_.tasks->addListener(sigc::mem_fun(*this, &TaskBlockStrip::refresh));
  if (context_.links) context_.links->addListener(sigc::mem_fun(*this, &TaskBlockStrip::refresh));
  context_.events.addListener(sigc::mem_fun(*this, &TaskBlockStrip::refresh));
  refresh();
}

Gtk::Widget* TaskBlockStrip::chipFor(const std::string& taskId) const {
  for (std::size_t i = 0; i < chipIds_.size(); ++i) {
    if (chipIds_[i] == taskId) return chipWidgets_[i].get();
  }
  return nullptr;
}

void TaskBlockStrip::refresh() {
  shown_.clear();
  if (context_.tasks) {
    const auto placed = placedTaskIds(context_.events, context_.links);
    const auto all = context_.tasks->allTasks();
    const DateTime now = DateTime::now();
    std::set<std::string> taken;
    for (const auto& day : days_()) {
      for (const auto& task : TaskBlock::schedulableFor(placed, day, all, now)) {
        if (taken.insert(task->id).second) shown_.push_back(task);
      }
    }
  }
  // Chips are rebuilt only when what they show changed, so a drag in progress keeps its source.
  std::string signature;
  for (const auto& task : shown_) {
    signature += task->id + '\x1f' + task->text + '\x1f' +
                 std::to_string(task->estimateMinutes.value_or(0)) +
                 (task->isOverdue() ? "!" : "") + '\x1e';
  }
  if (signature != signature_) {
    signature_ = std::move(signature);
    for (auto& chip : chipWidgets_) chips_.remove(*chip);
    chipWidgets_.clear();
    chipIds_.clear();
    for (const auto& task : shown_) {
      chipWidgets_.push_back(buildChip(task));
      chipIds_.push_back(task->id);
      chips_.pack_start(*chipWidgets_.back(), false, false);
      chipWidgets_.back()->show_all();
    }
  }
  set_visible(!shown_.empty());
}

std::unique_ptr<Gtk::Widget> TaskBlockStrip::buildChip(const TaskRecord& task) {
  const ColorScheme& scheme = currentScheme();
  const bool overdue = task->isOverdue();
  auto chip = std::make_unique<StripChip>(overdue);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_margin_start(10);
  row->set_margin_end(10);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  row->pack_start(*Gtk::make_managed<AppIcon>("checklist", 14, overdue ? scheme.error : 0), false,
                  false);
  auto* title = Gtk::make_managed<Gtk::Label>(task->text);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_max_width_chars(20);
  row->pack_start(*title, false, false);
  if (task->estimateMinutes && *task->estimateMinutes > 0) {
    auto* estimate =
        Gtk::make_managed<Gtk::Label>(std::to_string(*task->estimateMinutes) + "\u2032");
    estimate->get_style_context()->add_class("dim-label");
    row->pack_start(*estimate, false, false);
  }
  chip->add(*row);
  setAccessible(*chip, ATK_ROLE_PUSH_BUTTON, task->text);

  // The task travels by id; the chip left behind fades while it is dragged.
  chip->drag_source_set({Gtk::TargetEntry(kTaskDragTarget, Gtk::TARGET_SAME_APP)},
                        Gdk::BUTTON1_MASK, Gdk::ACTION_COPY | Gdk::ACTION_MOVE);
  StripChip* raw = chip.get();
  const std::string id = task->id;
  chip->signal_drag_data_get().connect(
      [id](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        data.set(kTaskDragTarget, 8, reinterpret_cast<const guint8*>(id.data()),
                 static_cast<int>(id.size()));
      });
  chip->signal_drag_begin().connect([raw](const Glib::RefPtr<Gdk::DragContext>&) {
    raw->set_opacity(0.3);
    // The downward start of the drag is no pull of the page around.
    for (Gtk::Widget* up = raw->get_parent(); up; up = up->get_parent()) {
      if (auto* pull = dynamic_cast<PullToSearchWrapper*>(up)) pull->releasePull();
    }
  });
  chip->signal_drag_end().connect(
      [raw](const Glib::RefPtr<Gdk::DragContext>&) { raw->set_opacity(1); });
  return chip;
}

}  // namespace quorvel::ui
