#include "app/ui/views/tasks/task_card.h"

#include <utility>

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kTitleSize = 14;

void setTitleStyle(Gtk::Label& label, bool completed) {
  Pango::AttrList attributes;
  auto size = Pango::Attribute::create_attr_size_absolute(kTitleSize * PANGO_SCALE);
  attributes.insert(size);
  if (completed) {
    auto alpha = Pango::Attribute::create_attr_foreground_alpha(static_cast<guint16>(0.38 * 65535));
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attributes.insert(alpha);
    attributes.insert(strike);
  }
  label.set_attributes(attributes);
}

}  // namespace

void ClipBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    int minimum = 0, natural = 0;
    child->get_preferred_height_for_width(allocation.get_width(), minimum, natural);
    Gtk::Allocation inner = allocation;
    inner.set_height(std::max(allocation.get_height(), minimum));
    child->size_allocate(inner);
  }
}

bool ClipBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  Gtk::Bin::on_draw(cr);
  cr->restore();
  return false;
}

void ClipBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_width(minimum, natural);
}

void ClipBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height(minimum, natural);
  minimum = 0;
}

void ClipBin::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(width, minimum, natural);
  minimum = 0;
}

TaskCard::TaskCard(TaskActions& actions, const CatalogHolder& catalog, Kind kind)
    : FittedCard(8), actions_(actions), catalog_(catalog), kind_(kind) {
  get_style_context()->add_class("task-card");
  check_.set_valign(Gtk::ALIGN_START);
  check_.set_size_request(28, 28);
  connectCompletionCheck(
      check_, binding_, [this] { return task_; }, actions_);
  title_.set_xalign(0);
  title_.set_yalign(0);
  title_.set_margin_top(4);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  titleLine_.pack_start(check_, false, false);
  titleLine_.pack_start(title_, true, true);
  content_.pack_start(titleLine_, false, false);
  due_.set_margin_top(6);
  content_.pack_start(due_, false, false);
  divider_.set_margin_top(8);
  divider_.set_margin_bottom(6);
  content_.pack_start(divider_, false, false);
  content_.pack_start(subtasks_, false, false);
  clip_.add(content_);
  stack_.add(clip_);
  handle_.set_visible_window(false);
  handle_.set_halign(Gtk::ALIGN_END);
  handle_.set_valign(Gtk::ALIGN_END);
  handle_.add(handleIcon_);
  stack_.add_overlay(handle_);
  add(stack_);

  if (kind_ == Kind::tile) {
    makeTaskDragSource(handle_, [this] { return task_ ? task_->id : std::string(); });
  } else {
    // A board card held for a moment is dragged as a whole onto another column: the pointer
    // carries its picture, and the card stays behind, faded. A shorter press is a tap.
    giveTaskDragData(*this, [this] { return task_ ? task_->id : std::string(); });
    longPress_ = Gtk::GestureLongPress::create(*this);
    int desktopHoldMs = 500;
    if (auto settings = Gtk::Settings::get_default())
      g_object_get(settings->gobj(), "gtk-long-press-time", &desktopHoldMs, nullptr);
    longPress_->property_delay_factor() =
        static_cast<double>(kBoardHoldMs) / std::max(1, desktopHoldMs);
    longPress_->signal_pressed().connect([this](double x, double y) {
      if (!task_) return;
      longPressed_ = true;
      GtkGesture* gesture = GTK_GESTURE(longPress_->gobj());
      const GdkEvent* event = gtk_gesture_get_last_event(
          gesture, gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
      startBoardDrag(x, y, const_cast<GdkEvent*>(event));
    });
    signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::DragContext>& context) {
      if (auto picture = dragPicture()) gtk_drag_set_icon_surface(context->gobj(), picture->cobj());
      set_opacity(0.35);
      setDraggedCard(task_ ? task_->id : std::string());
    });
    signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
      set_opacity(1);
      setDraggedCard({});
    });
    handle_.set_no_show_all(true);
    handle_.hide();
  }

  set_can_focus(true);
  tabIntoControls(*this);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  signal_button_press_event().connect([this](GdkEventButton* event) {
    if (event->button == 3 && task_) {
      actions_.showMenu(*this, task_, reinterpret_cast<GdkEvent*>(event));
      return true;
    }
    if (event->button == 1) longPressed_ = false;
    return false;
  });
  signal_button_release_event().connect([this](GdkEventButton* event) {
    if (event->button != 1 || longPressed_ || !task_) return false;
    if (fromControl(event, {&check_, &subtasks_, &handle_})) return false;
    actions_.open(task_);
    return true;
  });
  if (kind_ == Kind::tile) {
    longPress_ = Gtk::GestureLongPress::create(*this);
    longPress_->signal_pressed().connect([this](double, double) {
      if (!task_) return;
      longPressed_ = true;
      actions_.showMenu(*this, task_);
    });
    // A drag from the handle is no long press (its menu would break the drag's grab).
    handle_.signal_drag_begin().connect(
        [this](const Glib::RefPtr<Gdk::DragContext>&) { longPress_->reset(); });
  }
  signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (!task_) return false;
        const bool control = (event->state & GDK_CONTROL_MASK) != 0;
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
          if (control)
            actions_.toggleCompleted(task_);
          else
            actions_.open(task_);
          return true;
        }
        if (event->keyval == GDK_KEY_Menu) {
          actions_.showMenu(*this, task_);
          return true;
        }
        if ((event->state & GDK_MOD1_MASK) != 0 && onMove) {
          switch (event->keyval) {
            case GDK_KEY_Left:
            case GDK_KEY_Up:
              onMove(task_->id, -1);
              return true;
            case GDK_KEY_Right:
            case GDK_KEY_Down:
              onMove(task_->id, 1);
              return true;
            default:
              break;
          }
        }
        return false;
      },
      false);
  relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    setAccessible(handle_, ATK_ROLE_PUSH_BUTTON, l10n.taskDragToReorder());
    if (TaskPtr task = std::exchange(task_, nullptr)) bind(task);
  });
  show_all();
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&due_, &divider_, &subtasks_})
    w->set_no_show_all(true);
  applyMode();
}

void TaskCard::startBoardDrag(double x, double y, GdkEvent* trigger) {
  holdX_ = x;
  holdY_ = y;
  auto targets =
      Gtk::TargetList::create({Gtk::TargetEntry(kCardDragTarget, Gtk::TARGET_SAME_APP, 0)});
  gtk_drag_begin_with_coordinates(GTK_WIDGET(gobj()), targets->gobj(), GDK_ACTION_MOVE,
                                  GDK_BUTTON_PRIMARY, trigger, static_cast<int>(x),
                                  static_cast<int>(y));
}

Cairo::RefPtr<Cairo::ImageSurface> TaskCard::dragPicture() {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (!get_realized() || width <= 1 || height <= 1) return {};
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  draw(cr);
  surface->flush();
  // The pointer keeps its place on the card.
  cairo_surface_set_device_offset(surface->cobj(), -holdX_, -holdY_);
  return surface;
}

void TaskCard::bind(const TaskPtr& task) {
  if (task && task == task_) return;
  task_ = task;
  if (!task) return;
  const AppLocalizations& l10n = catalog_.l10n();
  setTask(*task);
  binding_ = true;
  check_.set_active(task->completed);
  binding_ = false;
  setAccessible(check_, ATK_ROLE_CHECK_BOX,
                task->completed ? l10n.taskMarkAsUndone() : l10n.taskMarkAsDone());
  check_.get_accessible()->set_description(task->text);
  setAccessible(*this, ATK_ROLE_LIST_ITEM, task->text);
  get_accessible()->set_description(kind_ == Kind::tile ? l10n.taskReorderKeysHint() : "");
  title_.set_text(task->text);
  setTitleStyle(title_, task->completed);
  due_.setTask(*task, l10n, catalog_.language());
  const bool hasSubtasks = !liveSubtasks(*task).empty();
  divider_.set_visible(hasSubtasks);
  subtasks_.set_visible(hasSubtasks);
  subtasks_.setTask(hasSubtasks ? task : nullptr, [this](const std::string& id) {
    if (task_) actions_.toggleSubtask(task_, id);
  });
  applyMode();
}

void TaskCard::applyMode() {
  compact_ = offered_ && *offered_ < kCompactBelow;
  dueShown_ = task_ && task_->dueDate && (!offered_ || *offered_ >= kDueDateFrom);
  const int pad = padding();
  stack_.set_margin_start(pad);
  stack_.set_margin_end(pad);
  stack_.set_margin_top(pad);
  stack_.set_margin_bottom(pad);
  content_.set_margin_bottom(compact_ ? 16 : 22);
  title_.set_lines(compact_ ? 4 : 8);
  if (task_ && task_->dueDate)
    due_.set_visible(dueShown_);
  else
    due_.hide();
}

double TaskCard::naturalHeight(Gtk::Widget& measure, const TaskItem& task, double width) {
  auto layout = measure.create_pango_layout(task.text.empty() ? " " : task.text);
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_absolute_size(kTitleSize * PANGO_SCALE);
  layout->set_font_description(font);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  layout->set_width(static_cast<int>(std::max(20.0, width - 20 - 28 - 6) * PANGO_SCALE));
  const int lines = std::clamp(layout->get_line_count(), 1, 8);
  int lw = 0, lh = 0;
  layout->get_pixel_size(lw, lh);
  const double lineHeight = static_cast<double>(lh) / std::max(1, layout->get_line_count());
  double height = 20 + std::max(28.0, 4 + lines * lineHeight);
  if (task.dueDate) height += 6 + 20;
  const auto live = liveSubtasks(task);
  if (!live.empty()) height += 8 + 1 + 6 + static_cast<double>(live.size()) * 26;
  return height + 22;
}

}  // namespace quorvel::ui
