/*
 * Shows one task as a list row and turns taps, swipes, keys and drags into requests. bind copies
 * the task into the widgets; completion, opening and the menu go to hooks_.actions, while
 * reordering and expanding go to the other hooks. The row does not change the task itself: a new
 * state shows once bind is called again. Since a row is bound to one task after another, the
 * subtitle, icons, expand button and subtask lines are built when first needed, then kept and
 * hidden. Handlers read task_ when they run, so they are connected only once.
 */
#include "app/ui/views/tasks/task_row.h"

#include <utility>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// Multiplying by 257 spreads 0..255 over Pango's 0..65535, as 255 * 257 = 65535. For an open task
// the list stays empty, and setting it removes the strikethrough left by a completed task shown
// before.
void setRowTitleStyle(Gtk::Label& label, bool completed) {
  Pango::AttrList attributes;
  if (completed) {
    const color::Argb c = UiTheme::instance().theme().colorScheme.onSurface;
    auto fg = Pango::Attribute::create_attr_foreground(
        static_cast<guint16>(color::redOf(c) * 257), static_cast<guint16>(color::greenOf(c) * 257),
        static_cast<guint16>(color::blueOf(c) * 257));
    auto alpha = Pango::Attribute::create_attr_foreground_alpha(static_cast<guint16>(0.38 * 65535));
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attributes.insert(fg);
    attributes.insert(alpha);
    attributes.insert(strike);
  }
  label.set_attributes(attributes);
}

}  // namespace

// Gives the height without building a widget, so it must agree with what bind lays out. Three live
// subtasks in an expanded row add 3 * kSubtaskLineHeight + 8, where the 8 equals the bottom margin
// set in ensureSubtasks. Without live subtasks an expanded row is as high as a collapsed one.
int TaskRow::heightFor(const TaskItem& task, bool expanded) {
  int height = kHeaderHeight + 4;
  if (expanded) {
    const auto live = liveSubtasks(task);
    if (!live.empty()) height += static_cast<int>(live.size()) * kSubtaskLineHeight + 8;
  }
  return height;
}

// hooks_ has to be initialised before check_, more_ and handle_, which take the actions and the
// catalog from it. The row starts without a task, so the handlers have to cope with a null task_.
TaskRow::TaskRow(Hooks hooks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      hooks_(std::move(hooks)),
      check_([this] { return task_; }, hooks_.actions),
      more_("more_vert", 0, hooks_.catalog, &AppLocalizations::taskMoreActions),
      handle_(hooks_.catalog) {
  get_style_context()->add_class("task-row");
  swipe_.paintBackground = [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
    paintSwipeBackground(cr, w, h);
  };
  swipe_.onComplete = [this] {
    if (task_) hooks_.actions.toggleCompleted(task_);
  };
  swipe_.excluded = &handle_;

  insetModuleRow(box_);

  // Header line.
  check_.set_valign(Gtk::ALIGN_CENTER);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);

  more_.set_size_request(32, 32);
  more_.set_margin_end(4);
  trailing_.pack_start(more_, false, false);
  trailing_.pack_start(handle_, false, false);

  headerRow_.set_margin_start(8);
  headerRow_.set_margin_end(8);
  headerRow_.set_margin_top(2);
  headerRow_.set_margin_bottom(2);
  headerRow_.pack_start(check_, false, false);
  headerRow_.pack_start(texts_, true, true);
  headerRow_.pack_start(trailing_, false, false);
  header_.set_visible_window(false);
  header_.set_size_request(-1, kHeaderHeight);
  header_.add(headerRow_);
  column_.pack_start(header_, false, false);

  box_.add(column_);
  swipe_.add(box_);
  pack_start(swipe_, true, true);

  // A tap opens the task; a right click or a long press opens the menu.
  Gtk::GestureLongPress& hold = wireModuleItem(
      header_,
      {.open = [this] { hooks_.actions.open(task_); },
       .menu =
           [this](const GdkEvent* trigger) { hooks_.actions.showMenu(header_, task_, trigger); },
       .bound = [this] { return task_ != nullptr; },
       .passOn =
           [this](const GdkEventButton* release) {
             // The check box and the buttons act by themselves; only the row's body opens the
             // task.
             return swipe_.offset() != 0 ||
                    fromControl(release, {&check_, &more_, &handle_}) ||
                    (expand_ && fromControl(release, {expand_.get()}));
           },
       .keys = [this](const GdkEventKey& key) { return onKey(key); },
       .ringRadius = 6});
  // No trigger event is passed, so the menu opens below the button rather than at the pointer.
  more_.signal_clicked().connect([this] {
    if (task_) hooks_.actions.showMenu(more_, task_);
  });

  // Reordering: the handle carries the row's task id; every row takes drops.
  auto currentId = [this] { return task_ ? task_->id : std::string(); };
  // currentId is asked at the time of a drag or drop, so the id follows each rebind; an unbound
  // row gives an empty string.
  makeModuleItemDragSource(handle_, currentId, {}, &hold);
  takeModuleItemDrops(*this, currentId, hooks_.dropped);

  // After a language change the same task must be bound again, which bind would skip as unchanged.
  // Taking task_ out and leaving null defeats that comparison, while the place and the wanted
  // expansion are passed back as they were.
  relabel(*this, hooks_.catalog, [this](const AppLocalizations&) {
    if (TaskPtr task = std::exchange(task_, nullptr)) bind(task, reorderIndex_, expandWanted_);
  });
  show_all();
}

TaskRow::Subtitle& TaskRow::ensureSubtitle() {
  if (subtitle_) return *subtitle_;
  subtitle_ = std::make_unique<Subtitle>();
  Subtitle& line = *subtitle_;
  line.box.pack_start(line.due, false, false);
  line.countIcon.set_margin_start(0);
  line.countBox.pack_start(line.countIcon, false, false);
  line.countBox.pack_start(line.count, false, false);
  line.box.pack_start(line.countBox, false, false);
  texts_.pack_start(line.box, false, false);
  // The containers are excluded from show_all below, so it would never reach these two children;
  // they are made visible here and then follow countBox.
  line.countIcon.show();
  line.count.show();
  // What `bind` shows or hides stays so when an ancestor shows all.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&line.box, &line.due, &line.countBox}) {
    w->hide();
    w->set_no_show_all(true);
  }
  return line;
}

// A click only reports the task's id; the row itself opens or closes when bind is called with the
// new state.
ModuleRowButton& TaskRow::ensureExpand() {
  if (expand_) return *expand_;
  expand_ = std::make_unique<ModuleRowButton>("expand_more", 0, hooks_.catalog);
  expand_->set_size_request(32, 32);
  expand_->signal_clicked().connect([this] {
    if (task_ && hooks_.toggleExpanded) hooks_.toggleExpanded(task_->id);
  });
  // After the icons, before the menu button.
  trailing_.pack_start(*expand_, false, false);
  // The icons already built decide the place: index 0 without any, 1 with one, 2 with both. Hidden
  // icons count too, since they remain children of trailing_.
  trailing_.reorder_child(*expand_, (attachment_ ? 1 : 0) + (bell_ ? 1 : 0));
  // Makes the button's inner widgets visible first, then hides the button as a whole, so that bind
  // needs only set_visible.
  expand_->show_all();
  expand_->hide();
  expand_->set_no_show_all(true);
  return *expand_;
}

// An icon is created the first time it is to be shown; until then the slot stays null. The order
// holds whichever comes first: a bell made alone sits at 0, and an attachment icon made later goes
// in at 0 and pushes it to 1.
void TaskRow::showTrailingIcon(std::unique_ptr<AppIcon>& slot, const char* name, bool shown) {
  if (!slot) {
    if (!shown) return;
    slot = std::make_unique<AppIcon>(name, 14);
    slot->set_margin_end(2);
    trailing_.pack_start(*slot, false, false);
    // The attachment icon comes first, the bell second.
    trailing_.reorder_child(*slot, &slot == &bell_ && attachment_ ? 1 : 0);
    slot->set_no_show_all(true);
  }
  slot->set_visible(shown);
}

// `reorderIndex` is the row's place, and a negative value means that it cannot be moved.
// `expanded` is a wish: without live subtasks the row stays closed.
void TaskRow::bind(const TaskPtr& task, int reorderIndex, bool expanded) {
  // Records are immutable: the same record with the same place needs nothing (the list rebinds
  // every row in view as it scrolls).
  if (task && task == task_ && reorderIndex == reorderIndex_ &&
      expanded == (expanded_ || expandWanted_))
    return;
  task_ = task;
  reorderIndex_ = reorderIndex;
  // The wish is kept apart from expanded_, the state shown. If an expanded row has no live
  // subtasks, expanded_ is false but the wish is true, so the same call is still recognised as a
  // repeat and a relabel passes the wish on.
  expandWanted_ = expanded;
  // The widgets keep their old content when the task is null.
  if (!task) return;
  const AppLocalizations& l10n = hooks_.catalog.l10n();
  check_.bind(*task, l10n);
  title_.set_text(task->text);
  setRowTitleStyle(title_, task->completed);
  setAccessible(header_, ATK_ROLE_LIST_ITEM, task->text);
  header_.get_accessible()->set_description(reorderIndex >= 0 ? l10n.taskReorderKeysHint() : "");
  box_.setTask(*task);

  const auto live = liveSubtasks(*task);
  const bool hasSubtitle = task->dueDate.has_value() || !live.empty();
  // A row that never needed a subtitle does not get one. Once built it is updated even when the
  // new task needs none, so the old date and count do not stay visible.
  if (hasSubtitle || subtitle_) {
    Subtitle& line = ensureSubtitle();
    line.due.setTask(*task, l10n, hooks_.catalog.language());
    if (live.empty()) {
      line.countBox.hide();
    } else {
      size_t done = 0;
      // Deleted subtasks count on neither side: with three live ones, one of them completed, the
      // text is "1/3".
      for (const TaskSubtask* subtask : live) done += subtask->completed ? 1 : 0;
      line.count.set_text(std::to_string(done) + "/" + std::to_string(live.size()));
      line.countBox.set_margin_start(task->dueDate ? 10 : 0);
      line.countBox.show();
    }
    line.box.set_visible(hasSubtitle);
  }

  showTrailingIcon(attachment_, "attach_file", !task->attachments.empty());
  showTrailingIcon(bell_, "notifications", !task->notifications.empty());
  expanded_ = expanded && !live.empty();
  if (!live.empty() || expand_) {
    ModuleRowButton& expand = ensureExpand();
    expand.set_visible(!live.empty());
    const char* expandIcon = expanded_ ? "expand_less" : "expand_more";
    if (expand.icon().iconName() != expandIcon) expand.icon().setIcon(expandIcon);
    setAccessible(expand, ATK_ROLE_TOGGLE_BUTTON,
                  expanded_ ? l10n.taskHideSubtasks() : l10n.taskShowSubtasks());
  }
  // The empty 32 px place keeps the columns of rows with and without a handle in line.
  handle_.set_visible(true);
  const bool draggable = reorderIndex >= 0;
  // Rows are rebound often, so the drag source is set up or removed only when the row changes
  // between movable and fixed.
  if (draggable != handleActive_) {
    handleActive_ = draggable;
    handle_.icon().set_opacity(draggable ? 1.0 : 0.0);
    handle_.set_sensitive(draggable);
    if (draggable) {
      handle_.drag_source_set({Gtk::TargetEntry(kCardDragTarget, Gtk::TARGET_SAME_APP, 0)},
                              Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
    } else {
      handle_.drag_source_unset();
    }
  }

  // The lines are filled before the revealer opens, so it slides open over the finished content.
  // On first use this step also creates reveal_, which is why the check of reveal_ comes after it.
  if (expanded_) {
    ensureSubtasks().setTask(task, [this](const std::string& id) {
      if (task_) hooks_.actions.toggleSubtask(task_, id);
    });
  }
  if (reveal_) reveal_->set_reveal_child(expanded_);
  // A collapsed row drops its lines and their callback, so they do not hold on to a former task's
  // subtasks.
  if (!expanded_ && subtasks_) subtasks_->setTask(nullptr, {});
  queue_draw();
}

// Creates the lines and the revealer together, so either both exist or neither does. A new
// revealer is closed, and bind opens it.
SubtaskLines& TaskRow::ensureSubtasks() {
  if (subtasks_) return *subtasks_;
  subtasks_ = std::make_unique<SubtaskLines>(28, 13, false);
  subtasks_->set_margin_start(48);
  subtasks_->set_margin_end(12);
  subtasks_->set_margin_bottom(8);
  reveal_ = std::make_unique<Gtk::Revealer>();
  reveal_->set_transition_duration(220);
  reveal_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  reveal_->add(*subtasks_);
  column_.pack_start(*reveal_, false, false);
  reveal_->show_all();
  return *subtasks_;
}

// A move needs Alt, a place of 0 or more and a move hook, and passes -1 for up or 1 for down. An
// arrow key that fails one of these gives false, not the nullopt that completionKey gives for keys
// it does not know.
std::optional<bool> TaskRow::onKey(const GdkEventKey& key) {
  switch (key.keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // The keyboard's way to what the drag handle does.
      if ((key.state & GDK_MOD1_MASK) == 0 || reorderIndex_ < 0 || !hooks_.move) return false;
      hooks_.move(task_->id, key.keyval == GDK_KEY_Up || key.keyval == GDK_KEY_KP_Up ? -1 : 1);
      return true;
    default:
      // Ctrl+Enter does what the swipe does.
      return completionKey(key, hooks_.actions, task_);
  }
}

// Colours, text and icon announce what the swipe will do, so a completed task shows the undo
// variant; a row without a task is painted like an open one. The content is laid out from the
// right: at width 400, w is 384 and `right` 364, so a 20 px icon starts at 344 and a 100 px label
// at 236.
void TaskRow::paintSwipeBackground(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  const auto& scheme = UiTheme::instance().theme().colorScheme;
  const bool completed = task_ && task_->completed;
  const color::Argb fill = completed ? scheme.secondaryContainer : scheme.primaryContainer;
  const color::Argb ink = completed ? scheme.onSecondaryContainer : scheme.onPrimaryContainer;
  // The origin moves in by 8 and 2, and w and h lose twice that, which leaves an equal margin on
  // opposite sides.
  cr->translate(8, 2);
  const double w = width - 16;
  const double h = height - 4;
  roundedRectPath(cr, w, h, 6, 6);
  setSourceArgb(cr, fill);
  cr->fill();
  const AppLocalizations& l10n = hooks_.catalog.l10n();
  auto label = create_pango_layout(completed ? l10n.taskMarkAsUndone() : l10n.taskMarkAsDone());
  Pango::FontDescription font = label->get_context()->get_font_description();
  font.set_weight(Pango::WEIGHT_MEDIUM);
  // Absolute sizes are in device units, so the text is 14 px high whatever the font resolution;
  // PANGO_SCALE converts to Pango's units.
  font.set_absolute_size(14 * PANGO_SCALE);
  label->set_font_description(font);
  auto icon = create_pango_layout(iconGlyph(completed ? "remove_done" : "done_all"));
  Pango::FontDescription iconFont(kIconFontFamily);
  iconFont.set_absolute_size(20 * PANGO_SCALE);
  icon->set_font_description(iconFont);
  int lw = 0, lh = 0, iw = 0, ih = 0;
  label->get_pixel_size(lw, lh);
  icon->get_pixel_size(iw, ih);
  const double right = w - 20;
  setSourceArgb(cr, ink);
  cr->move_to(right - iw, (h - ih) / 2);
  icon->show_in_cairo_context(cr);
  cr->move_to(right - iw - 8 - lw, (h - lh) / 2);
  label->show_in_cairo_context(cr);
}

}  // namespace quorvel::ui
