/*
 * Shows the tasks that can be dropped on the shown days as a row of chips that scrolls sideways. A
 * change in tasks, links or events runs refresh(), which gathers the tasks, compares a signature
 * of them with the last one and rebuilds the chips just when it differs. A press on a chip becomes
 * either a scroll of the row or a GTK drag, settled by the first clear movement. The drag carries
 * the task id as bytes, and the strip hides itself when it has nothing to show.
 */
#include "app/ui/views/events/task_block_strip.h"

#include <algorithm>
#include <cmath>

#include "app/providers/links/links_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/pull_to_search.h"

namespace quorvel::ui {
namespace {

// Minimum height of the scroller; the corner radius of 20 in StripChip::on_draw() is half of it,
// so change them together.
constexpr double kChipHeight = 40;

// A rounded outline on the highest surface colour, in the error colour while the task is overdue.
// A drag that starts downwards or upwards carries the task; one that starts sideways scrolls the
// strip instead.
class StripChip : public Gtk::EventBox {
 public:
  StripChip(bool overdue, Glib::RefPtr<Gtk::Adjustment> sideways)
      : overdue_(overdue), sideways_(std::move(sideways)) {
    // Without a visible window the area outside the rounded corners shows what lies behind the
    // chip; input still arrives.
    set_visible_window(false);
    set_app_paintable(true);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  }

  // The press (in the chip and on the screen) and the movement so far on the screen: the chip
  // moves under the pointer while the strip scrolls.
  void press(double x, double y, double rootX, double rootY) {
    pressed_ = true;
    decided_ = false;
    startX_ = x;
    startY_ = y;
    rootX_ = rootX;
    rootY_ = rootY;
    // Scrolling is computed from this value and the whole movement, not step by step, so no
    // rounding adds up. A chip without an adjustment can still be dragged.
    startScroll_ = sideways_ ? sideways_->get_value() : 0;
  }
  // True when the movement started a drag of the task.
  bool move(double rootX, double rootY, GdkEvent* event) {
    if (!pressed_) return false;
    const double dx = rootX - rootX_;
    const double dy = rootY - rootY_;
    // Until the pointer has gone the threshold distance on one axis, nothing happens. After that
    // the direction is fixed for this press. With a threshold of 8, a movement of (3, -9) starts a
    // drag, while (9, 9) scrolls, because a tie counts as sideways.
    if (!decided_) {
      int threshold = 8;
      g_object_get(gtk_widget_get_settings(Gtk::Widget::gobj()), "gtk-dnd-drag-threshold",
                   &threshold, nullptr);
      if (std::max(std::abs(dx), std::abs(dy)) < threshold) return false;
      decided_ = true;
      if (std::abs(dy) > std::abs(dx)) {
        // GTK owns the pointer from here on, so later motion must not scroll the strip or begin a
        // second drag.
        pressed_ = false;
        auto targets =
            Gtk::TargetList::create({Gtk::TargetEntry(kTaskDragTarget, Gtk::TARGET_SAME_APP)});
        // The drag starts where the button went down, in chip coordinates, not where the threshold
        // was passed. The 1 is the left mouse button.
        gtk_drag_begin_with_coordinates(
            Gtk::Widget::gobj(), targets->gobj(),
            static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1, event,
            static_cast<int>(startX_), static_cast<int>(startY_));
        return true;
      }
    }
    if (sideways_) {
      const double limit = sideways_->get_upper() - sideways_->get_page_size();
      // The content follows the pointer: pressed at scroll value 100 and moved 30 px to the left,
      // dx is -30 and the value becomes 130.
      sideways_->set_value(std::clamp(startScroll_ - dx, sideways_->get_lower(), limit));
    }
    return false;
  }
  void release() { pressed_ = false; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override {
    // GDK sends an extra event type for double clicks; testing the type keeps it from restarting
    // the gesture.
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
      press(event->x, event->y, event->x_root, event->y_root);
    return Gtk::EventBox::on_button_press_event(event);
  }
  bool on_motion_notify_event(GdkEventMotion* event) override {
    move(event->x_root, event->y_root, reinterpret_cast<GdkEvent*>(event));
    return true;
  }
  bool on_button_release_event(GdkEventButton* event) override {
    if (event->button == 1) release();
    return Gtk::EventBox::on_button_release_event(event);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ColorScheme& scheme = currentScheme();
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    // The half pixel inset puts the 1 px outline on whole pixels, and fill_preserve() keeps the
    // path for the stroke. The base class draws the label row last, on top.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 20);
    setSourceArgb(cr, scheme.surfaceContainerHighest);
    cr->fill_preserve();
    setSourceArgb(cr, overdue_ ? scheme.error : color::withAlpha(scheme.outlineVariant, 0.5));
    cr->set_line_width(1);
    cr->stroke();
    return Gtk::EventBox::on_draw(cr);
  }

 private:
  // Fixed for the life of the chip; the signature in refresh() includes the overdue state, so a
  // change brings a new chip.
  bool overdue_;
  Glib::RefPtr<Gtk::Adjustment> sideways_;
  bool pressed_ = false;
  bool decided_ = false;
  double startX_ = 0;
  double startY_ = 0;
  double rootX_ = 0;
  double rootY_ = 0;
  double startScroll_ = 0;
};

// The chip as it looks, at 0.9, with its corner at the pointer.
void setChipDragIcon(Gtk::Widget& chip, const Glib::RefPtr<Gdk::DragContext>& context) {
  const int w = std::max(1, chip.get_allocated_width());
  const int h = std::max(1, chip.get_allocated_height());
  // Drawn in full first and then painted as one picture, so that outline, fill and text fade
  // together and do not show through one another.
  auto drawn = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  gtk_widget_draw(chip.gobj(), Cairo::Context::create(drawn)->cobj());
  auto icon = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(icon);
  cr->set_source(drawn, 0, 0);
  cr->paint_with_alpha(0.9);
  gtk_drag_set_icon_surface(context->gobj(), icon->cobj());
}

}  // namespace

// Without links the set is empty, so no task counts as placed. Deleted events are passed over,
// which lets their tasks return to the strip.
std::set<std::string> placedTaskIds(const EventsProvider& events, const LinksProvider* links) {
  std::set<std::string> placed;
  if (!links) return placed;
  const std::string_view eventsKey = backendKey(AppModule::events);
  const std::string_view tasksKey = backendKey(AppModule::tasks);
  for (const auto& event : events.allEvents()) {
    if (event->deletedAt) continue;
    for (const auto& link : links->repository().linksFor(AppModule::events, event->id)) {
      // An event can be linked to things other than tasks; the module test keeps their ids out of
      // the set.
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
  ellipsizeEnd(hintLabel_);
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
  // The view around calls show_all(), which would bring back a strip that refresh() has hidden.
  // The children are shown here because that call now skips the whole strip.
  set_no_show_all(true);
  show_all_children();
  if (context_.tasks) context_.tasks->addListener(sigc::mem_fun(*this, &TaskBlockStrip::refresh));
  if (context_.links) context_.links->addListener(sigc::mem_fun(*this, &TaskBlockStrip::refresh));
  context_.events.addListener(sigc::mem_fun(*this, &TaskBlockStrip::refresh));
  refresh();
}

// Relies on chipIds_ and chipWidgets_ having the same order and length. The chip stays owned by
// the strip, and the pointer is good until the next rebuild; an unknown id gives null.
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
        // A task that fits on several shown days is kept at the first: one that fits Tuesday and
        // Wednesday is listed with Tuesday's.
        if (taken.insert(task->id).second) shown_.push_back(task);
      }
    }
  }
  // Chips are rebuilt only when what they show changed, so a drag in progress keeps its source.
  std::string signature;
  for (const auto& task : shown_) {
    // Holds what buildChip() reads from a task; a chip that shows more of it needs the new value
    // here too, or it goes stale. The control characters keep neighbouring fields from running
    // together.
    signature += task->id + '\x1f' + task->text + '\x1f' +
                 std::to_string(task->estimateMinutes.value_or(0)) +
                 (task->isOverdue() ? "!" : "") + '\x1e';
  }
  if (signature != signature_) {
    signature_ = std::move(signature);
    // The box lets go of the chips before clear() destroys them, since chipWidgets_ is their
    // owner.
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
  // TimelineView::on_size_allocate() reads this visibility and reserves no band for a hidden
  // strip.
  set_visible(!shown_.empty());
}

std::unique_ptr<Gtk::Widget> TaskBlockStrip::buildChip(const TaskRecord& task) {
  const ColorScheme& scheme = currentScheme();
  const bool overdue = task->isOverdue();
  auto chip = std::make_unique<StripChip>(overdue, scroller_.get_hadjustment());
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
  StripChip* raw = chip.get();
  // A copy of the id, so the handler does not depend on shown_, which refresh() empties.
  const std::string id = task->id;
  chip->signal_drag_data_get().connect(
      [id](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        // The 8 is the bits per unit. The bytes have no terminator, so the length goes with them.
        data.set(kTaskDragTarget, 8, reinterpret_cast<const guint8*>(id.data()),
                 static_cast<int>(id.size()));
      });
  chip->signal_drag_begin().connect([raw](const Glib::RefPtr<Gdk::DragContext>& context) {
    // The picture is taken before the chip fades, or the fade would be in the icon as well.
    setChipDragIcon(*raw, context);
    raw->set_opacity(0.3);
    // The downward start of the drag is no pull of the page around.
    for (Gtk::Widget* up = raw->get_parent(); up; up = up->get_parent()) {
      if (auto* pull = dynamic_cast<PullToSearchWrapper*>(up)) pull->releasePull();
    }
  });
  // GTK also emits this for a cancelled drag, so the chip regains its full opacity either way.
  chip->signal_drag_end().connect(
      [raw](const Glib::RefPtr<Gdk::DragContext>&) { raw->set_opacity(1); });
  return chip;
}

}  // namespace quorvel::ui
