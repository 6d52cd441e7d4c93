/*
 * Shows one task as a card, either a tile or a board card, as fixed at construction. bind() fills
 * the parts from the task and ends in applyMode(), which picks the compact or full form from the
 * offered height. Gestures, keys and subtask clicks read task_ when they happen, so a card bound
 * to another task acts on that one. naturalHeight() works out the full form's height by
 * arithmetic, without a card, so a change to margins or sizes here must be repeated there.
 */
#include "app/ui/views/tasks/task_card.h"

#include <algorithm>
#include <utility>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {
namespace {

constexpr int kTitleSize = 14;

// Replaces the whole attribute list, so a task that is reopened loses its strikethrough and
// fading. The size is absolute, in pixels, and does not follow the font resolution.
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

TaskCard::TaskCard(TaskActions& actions, const CatalogHolder& catalog, Kind kind)
    : FittedCard(8),
      actions_(actions),
      catalog_(catalog),
      kind_(kind),
      frame_(catalog, 0xFF757575),
      check_([this] { return task_; }, actions) {
  get_style_context()->add_class("task-card");
  check_.set_valign(Gtk::ALIGN_START);
  check_.set_size_request(28, 28);
  wrapCardText(title_);
  title_.set_margin_top(4);
  titleLine_.pack_start(check_, false, false);
  titleLine_.pack_start(title_, true, true);
  Gtk::Box& content = frame_.content();
  content.pack_start(titleLine_, false, false);
  due_.set_margin_top(6);
  content.pack_start(due_, false, false);
  divider_.set_margin_top(8);
  divider_.set_margin_bottom(6);
  content.pack_start(divider_, false, false);
  content.pack_start(subtasks_, false, false);
  add(frame_);

  // Gives an empty id while no task is bound.
  auto currentId = [this] { return task_ ? task_->id : std::string(); };
  ModuleItemGestures gestures{
      .open = [this] { actions_.open(task_); },
      .menu = [this](const GdkEvent* trigger) { actions_.showMenu(*this, task_, trigger); },
      .bound = [this] { return task_ != nullptr; },
      .passOn =
          [this](const GdkEventButton* release) {
            return fromControl(release, {&check_, &subtasks_, &frame_.handle()});
          },
      .keys = [this](const GdkEventKey& key) { return onKey(key); },
  };
  if (kind_ == Kind::board) {
    // A board card held for a moment is dragged as a whole onto another column: the pointer
    // carries its picture, and the card stays behind, faded. A shorter press is a tap.
    gestures.hold = [this](double x, double y) {
      // hold_ is still unset when this lambda is made; it is read only once a hold happens, after
      // wireModuleItem has returned. The event belongs to the gesture, so it is not freed here.
      GtkGesture* gesture = GTK_GESTURE(hold_->gobj());
      const GdkEvent* event = gtk_gesture_get_last_event(
          gesture, gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
      startBoardDrag(x, y, const_cast<GdkEvent*>(event));
    };
  }
  hold_ = &wireModuleItem(*this, std::move(gestures));
  if (kind_ == Kind::tile) {
    makeModuleItemDragSource(frame_.handle(), currentId, {}, hold_);
  } else {
    giveModuleItemDragData(*this, currentId);
    int desktopHoldMs = 500;
    if (auto settings = Gtk::Settings::get_default())
      g_object_get(settings->gobj(), "gtk-long-press-time", &desktopHoldMs, nullptr);
    // GTK waits this factor times the desktop's long-press time, so dividing by that time aims at
    // kBoardHoldMs: a desktop time twice as long halves the factor. Without a settings object 500
    // ms is assumed.
    hold_->property_delay_factor() = static_cast<double>(kBoardHoldMs) / std::max(1, desktopHoldMs);
    signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::DragContext>& context) {
      // The picture is taken before the card fades, so the pointer carries it at full strength.
      if (auto picture = dragPicture()) gtk_drag_set_icon_surface(context->gobj(), picture->cobj());
      set_opacity(0.35);
      setDraggedCard(task_ ? task_->id : std::string());
    });
    signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
      set_opacity(1);
      setDraggedCard({});
    });
    // Keeps the show_all() below, and later ones from a parent, from bringing the handle back.
    frame_.handle().set_no_show_all(true);
    frame_.handle().hide();
  }
  relabel(*this, catalog_, [this](const AppLocalizations&) {
    // bind() returns early for the task it already holds, so task_ is emptied first; otherwise the
    // texts would stay in the old language.
    if (TaskPtr task = std::exchange(task_, nullptr)) bind(task);
  });
  show_all();
  // Done after show_all() so that the contents of these widgets have been shown once. From here on
  // bind() and applyMode() decide their visibility, and a parent's show_all() leaves them alone.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&due_, &divider_, &subtasks_})
    w->set_no_show_all(true);
  applyMode();
}

// True means the key was used, false refuses it, and no value means that the card has no use of
// its own for it. A task must be bound, as the move keys read its id.
std::optional<bool> TaskCard::onKey(const GdkEventKey& key) {
  // A card opens on Enter and shows its menu on Menu alone.
  if (key.keyval == GDK_KEY_space || key.keyval == GDK_KEY_F10) return false;
  if (std::optional<bool> taken = completionKey(key, actions_, task_)) return taken;
  // Alt with an arrow moves the card one place: Left and Up pass -1, Right and Down pass 1.
  // Without onMove the arrows fall through.
  if ((key.state & GDK_MOD1_MASK) != 0 && onMove) {
    switch (key.keyval) {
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
  return std::nullopt;
}

void TaskCard::startBoardDrag(double x, double y, GdkEvent* trigger) {
  // Stored before the drag begins, because GTK emits drag-begin inside that call and its handler
  // draws the picture with this offset.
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
  // A card without a real size yet gives no picture, and the drag then keeps its default icon.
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
  // Compares pointers, so a changed task shows up only if it comes as a new object. Null clears
  // task_ but leaves the old texts in place.
  if (task && task == task_) return;
  task_ = task;
  if (!task) return;
  const AppLocalizations& l10n = catalog_.l10n();
  setTask(*task);
  check_.bind(*task, l10n);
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
  // No offered height means no limit: the card is not compact and a due date is shown if there is
  // one.
  compact_ = offered_ && *offered_ < kCompactBelow;
  dueShown_ = task_ && task_->dueDate && (!offered_ || *offered_ >= kDueDateFrom);
  frame_.setPadding(padding());
  frame_.content().set_margin_bottom(compact_ ? 16 : 22);
  title_.set_lines(compact_ ? 4 : 8);
  if (task_ && task_->dueDate)
    due_.set_visible(dueShown_);
  else
    due_.hide();
}

double TaskCard::naturalHeight(Gtk::Widget& measure, const TaskItem& task, double width) {
  // A space stands in for an empty text so that there is a line to measure.
  auto layout = measure.create_pango_layout(task.text.empty() ? " " : task.text);
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_absolute_size(kTitleSize * PANGO_SCALE);
  layout->set_font_description(font);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  // Room left beside the 28 px check, but at least 20 px: a 272 px card gives the title 218 px.
  layout->set_width(static_cast<int>(std::max(20.0, width - 20 - 28 - 6) * PANGO_SCALE));
  const int lines = std::clamp(layout->get_line_count(), 1, 8);
  int lw = 0, lh = 0;
  layout->get_pixel_size(lw, lh);
  // The measured height covers the lines beyond the eighth too, so it is divided by the real
  // count, not the clamped one.
  const double lineHeight = static_cast<double>(lh) / std::max(1, layout->get_line_count());
  // Three 18 px lines give 20 + 58 = 78. A due date adds 26, two live subtasks add 15 + 52, and
  // the bottom margin 22, for 193 in all. With a single such line the check's 28 px outweighs 4 +
  // 18.
  double height = 20 + std::max(28.0, 4 + lines * lineHeight);
  if (task.dueDate) height += 6 + 20;
  const auto live = liveSubtasks(task);
  if (!live.empty()) height += 8 + 1 + 6 + static_cast<double>(live.size()) * 26;
  return height + 22;
}

}  // namespace quorvel::ui
