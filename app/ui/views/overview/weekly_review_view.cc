/*
 * Shows the weekly review as a page of steps: overdue tasks, undated tasks, quiet projects and
 * stale scratchpad pages, one section at a time. step_ selects the section, and rebuild() throws
 * away the old rows and fills them again from the providers, so no list is kept between steps. Row
 * buttons change tasks through the task provider; its notification comes back through
 * rebuildSoon(), which redraws the current step. now_ is read once at construction and used for
 * the date tests, the new due dates and the finish mark, so they all agree on one moment.
 * Finishing records the review before closing, while the back arrow just closes.
 */
#include "app/ui/views/overview/weekly_review_view.h"

#include "app/common/async/spawn.h"
#include "app/common/locale/date_skeleton.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {

namespace {

// Days added by the next-week button; the today button passes 0 to the same schedule().
constexpr int kNextWeekDays = 7;

// The progress line under the title: 4 px, the theme's colours otherwise.
void thinBar(Gtk::ProgressBar& bar) {
  // One provider serves every bar passed in, parsed on the first call. Its priority is one step
  // above the application level, so it wins over rules registered there.
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto made = Gtk::CssProvider::create();
    loadCssOrFallback(made,
                      "progressbar trough, progressbar progress { min-height: 4px; "
                      "border-radius: 0; }",
                      "", "the review's progress line");
    return made;
  }();
  bar.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

Gtk::Button* iconButton(const char* icon, const std::string& tooltip,
                        std::function<void()> pressed) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->add(*Gtk::manage(new AppIcon(icon, 22)));
  // The button has an icon and no text, so the tooltip also serves as its accessible name.
  setTooltipAndName(*button, ATK_ROLE_PUSH_BUTTON, tooltip);
  button->signal_clicked().connect(std::move(pressed));
  button->show_all();
  return button;
}

}  // namespace

void WeeklyReviewView::open(Gtk::Widget& context, WeeklyReviewServices services,
                            std::function<void()> onClosed) {
  // The page holds a weak handle to itself in the close callback, so the view does not keep its
  // own page alive. onClosed ignores the result, so finishing and backing out both run it.
  pushPage<bool>(
      context,
      [services](PageHandle<bool>& page) -> Gtk::Widget* {
        return Gtk::manage(
            new WeeklyReviewView(services, [weak = page.weak()] { closeIfOpen(weak); }));
      },
      [onClosed = std::move(onClosed)](std::optional<bool>) {
        if (onClosed) onClosed();
      });
}

WeeklyReviewView::WeeklyReviewView(WeeklyReviewServices services, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      close_(std::move(close)),
      now_(DateTime::now()) {
  set_name("weekly-review-view");
  // A page pushed above another paints its own background.
  get_style_context()->add_class("app-root");

  progress_ = Gtk::manage(new Gtk::ProgressBar());
  thinBar(*progress_);
  WindowAppBarOptions bar;
  bar.bottom = progress_;
  // Leaving this way records nothing: the review stays offered.
  bar.onBack = [this] { close_(); };
  // A caller may supply its own window chrome; a null pointer falls back to the shared one.
  appBar_ = buildWindowAppBar(std::move(bar), services_.catalog,
                              services_.chrome ? *services_.chrome : WindowChrome::shared());
  pack_start(*appBar_, false, false);

  heading_.set_xalign(0);
  heading_.set_margin_start(16);
  heading_.set_margin_end(16);
  heading_.set_margin_top(16);
  heading_.set_margin_bottom(8);
  setLabelFont(heading_, 18, 700);
  pack_start(heading_, false, false);

  setAccessible(rows_, ATK_ROLE_LIST, "");
  rows_.set_valign(Gtk::ALIGN_START);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(rows_);
  // A row's button reached by Tab scrolls into view.
  rows_.set_focus_vadjustment(scroller_.get_vadjustment());
  pack_start(scroller_, true, true);
  // The message and the scroller are both packed to expand, and rebuild() shows one of the two.
  // Without no-show-all, the show_all() below would reveal the message beside the rows.
  wrapCentred(empty_);
  empty_.set_valign(Gtk::ALIGN_CENTER);
  empty_.set_margin_start(24);
  empty_.set_margin_end(24);
  empty_.get_style_context()->add_class("app-muted");
  empty_.set_no_show_all(true);
  pack_start(empty_, true, true);

  pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  const AppLocalizations& l10n = services_.catalog.l10n();
  finish_ = std::make_unique<AppButton>(l10n.weeklyReviewFinish(), [this] { finish(); },
                                        AppButtonVariant::text);
  back_ = std::make_unique<AppButton>(l10n.weeklyReviewBack(), [this] { back(); },
                                      AppButtonVariant::text);
  next_ = std::make_unique<AppButton>(l10n.weeklyReviewNext(), [this] { next(); });
  // Keeps show_all() from revealing Back on the first step; rebuild() decides its visibility from
  // step_.
  back_->set_no_show_all(true);
  controls_.set_margin_start(16);
  controls_.set_margin_end(16);
  controls_.set_margin_top(8);
  controls_.set_margin_bottom(12);
  controls_.pack_start(*finish_, false, false);
  // Widgets packed at the end are laid out from the edge inwards, so Next sits outermost with Back
  // beside it.
  controls_.pack_end(*next_, false, false);
  controls_.pack_end(*back_, false, false);
  pack_start(controls_, false, false);
  show_all();
  // The keyboard starts on the way forward.
  signal_map().connect([this] { next_->grab_focus(); }, true);

  connections_.push_back(services_.tasks.addListener([this] { rebuildSoon(); }));
  connections_.push_back(services_.projects.addListener([this] { rebuildSoon(); }));
  // The scratchpad source is optional; without its notifier the page still works, but scratchpad
  // changes do not trigger a redraw.
  if (services_.scratchpadChanges)
    connections_.push_back(services_.scratchpadChanges->addListener([this] { rebuildSoon(); }));
  // The constructor has no other call to rebuild(), so the first fill of the rows comes through
  // this callback too. relabelAll() goes first, though the order is free: the two set different
  // widgets.
  relabel(*this, services_.catalog, [this](const AppLocalizations&) {
    relabelAll();
    rebuild();
  });
}

WeeklyReviewView::~WeeklyReviewView() {
  // Pending idle callbacks and a suspended markDone() test this token before touching the view.
  // The listeners capture a bare this, so they have to be disconnected as well.
  alive_.invalidate();
  for (auto& connection : connections_) connection.disconnect();
}

// Sets the texts that do not depend on the step. The heading, the empty message and the Next
// button's label vary with step_ and are left to rebuild().
void WeeklyReviewView::relabelAll() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  appBar_->title().set_text(l10n.weeklyReviewTitle());
  setAccessible(*progress_, ATK_ROLE_PROGRESS_BAR, l10n.weeklyReviewTitle());
  finish_->setText(l10n.weeklyReviewFinish());
  back_->setText(l10n.weeklyReviewBack());
}

void WeeklyReviewView::next() {
  // On the last section the same button finishes the review. With four sections, step_ 3 gives 3 +
  // 1 >= 4, so step_ never runs past the last section.
  if (step_ + 1 >= kReviewSectionCount) {
    finish();
    return;
  }
  ++step_;
  rebuild();
}

void WeeklyReviewView::back() {
  if (step_ == 0) return;
  --step_;
  rebuild();
}

void WeeklyReviewView::finish() {
  // The mark carries now_, the time the review was opened, not the time of the click. It is
  // written before close_(), which may end this view's life.
  services_.settings.markWeeklyReviewDone(now_);
  close_();
}

void WeeklyReviewView::rebuildSoon() {
  // A row's own button may be what changed the task: its row goes once the click is over.
  if (rebuildPending_) return;
  // Several notifications before the main loop goes idle collapse into one rebuild. The flag is
  // cleared before rebuild() runs, so a change arriving during it can queue another.
  rebuildPending_ = true;
  Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
    if (!watch) return;
    rebuildPending_ = false;
    rebuild();
  });
}

void WeeklyReviewView::rebuild() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
  const Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  // Must be worked out before the rows are destroyed, because afterwards the focused button is
  // gone. Outside a window there is no focus to restore, and the test is false.
  const bool focusInRows = focus && focus->is_ancestor(rows_);

  // Counts the current step as reached: with four sections the first shows 0.25 and the last 1.0.
  // The cast avoids integer division, which would give 0 until the last step.
  progress_->set_fraction(static_cast<double>(step_ + 1) / kReviewSectionCount);
  const bool last = step_ + 1 == kReviewSectionCount;
  next_->setText(last ? l10n.weeklyReviewDone() : l10n.weeklyReviewNext());
  back_->set_visible(step_ > 0);

  // get_children() returns its own vector, so destroying children while looping does not disturb
  // the iteration. Destroying a row also takes its buttons and the handlers that hold its task.
  for (Gtk::Widget* child : rows_.get_children()) gtk_widget_destroy(child->gobj());
  std::string emptyText;
  switch (section()) {
    case ReviewSection::overdue:
      heading_.set_text(l10n.weeklyReviewOverdue());
      emptyText = l10n.weeklyReviewNothingOverdue();
      fillTasks(WeeklyReview::overdue(services_.tasks.allTasks(), now_), true);
      break;
    case ReviewSection::undated:
      heading_.set_text(l10n.weeklyReviewUndated());
      emptyText = l10n.weeklyReviewNothingUndated();
      fillTasks(WeeklyReview::undated(services_.tasks.allTasks()), false);
      break;
    case ReviewSection::quietProjects:
      heading_.set_text(l10n.weeklyReviewQuietProjects());
      emptyText = l10n.weeklyReviewNothingQuiet();
      fillProjects();
      break;
    case ReviewSection::staleScratchpad:
      heading_.set_text(l10n.weeklyReviewStaleScratchpad());
      emptyText = l10n.weeklyReviewNothingStale();
      fillPages();
      break;
  }
  // Emptiness is judged by the widgets actually added, so a section whose source is absent shows
  // its message just like one with no matches.
  const bool empty = rows_.get_children().empty();
  empty_.set_text(emptyText);
  empty_.set_visible(empty);
  scroller_.set_visible(!empty);
  // A row that went (rescheduled, done) hands the keyboard on rather than dropping it.
  if (focusInRows && (empty || !rows_.child_focus(Gtk::DIR_TAB_FORWARD))) next_->grab_focus();
}

// Appends a row and returns it so that callers can add buttons or rewrap it. A null icon leaves
// out the glyph; an empty subtitle leaves out the second label, and subtitleClass is then unused.
Gtk::Box& WeeklyReviewView::addRow(const char* icon, const std::string& title,
                                   const std::string& subtitle, const char* subtitleClass,
                                   bool twoLines) {
  // The separator is added before a row when something is already there, so none appears above the
  // first or below the last.
  if (!rows_.get_children().empty())
    rows_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->set_margin_start(16);
  row->set_margin_end(12);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  setAccessible(*row, ATK_ROLE_LIST_ITEM, title);
  if (icon) {
    auto* glyph = Gtk::manage(new AppIcon(icon, 22));
    glyph->get_style_context()->add_class("app-muted");
    row->pack_start(*glyph, false, false);
  }
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* titleLabel = ellipsizedLabel(title);
  if (twoLines) {
    titleLabel->set_line_wrap(true);
    titleLabel->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    titleLabel->set_lines(2);
  } else {
    titleLabel->set_single_line_mode(true);
  }
  texts->pack_start(*titleLabel, false, false);
  if (!subtitle.empty()) {
    auto* subtitleLabel = Gtk::manage(new Gtk::Label(subtitle));
    subtitleLabel->set_xalign(0);
    setLabelFont(*subtitleLabel, 12, 400);
    subtitleLabel->get_style_context()->add_class(subtitleClass);
    texts->pack_start(*subtitleLabel, false, false);
  }
  row->pack_start(*texts, true, true);
  rows_.pack_start(*row, false, false);
  // Children added to the row after this return are not covered and must be shown by the caller,
  // as fillTasks() does.
  row->show_all();
  return *row;
}

void WeeklyReviewView::fillTasks(const std::vector<std::shared_ptr<const TaskItem>>& tasks,
                                 bool overdue) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  for (const auto& task : tasks) {
    // dueDate is dereferenced without a check, so a caller passing overdue as true must supply
    // tasks that have one. Undated tasks get an empty subtitle, hence no date line.
    const std::string due =
        overdue ? formatDateSkeleton(*task->dueDate, "yMMMd", services_.catalog.language()) : "";
    Gtk::Box& row = addRow(nullptr, task->text, due, "app-error-text", true);
    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    // The handlers hold the task by shared pointer, since the list passed in may be gone by the
    // time of the click.
    buttons->pack_start(*iconButton("today", l10n.weeklyReviewToday(),
                                    [this, task] { schedule(task, 0); }),
                        false, false);
    buttons->pack_start(*iconButton("next_week", l10n.weeklyReviewNextWeek(),
                                    [this, task] { schedule(task, kNextWeekDays); }),
                        false, false);
    if (overdue) {
      buttons->pack_start(
          *iconButton("check_circle", l10n.weeklyReviewMarkDone(),
                      [this, task] { spawn(markDone(task), "completing a reviewed task"); }),
          false, false);
    }
    row.pack_end(*buttons, false, false);
    buttons->show();
  }
}

void WeeklyReviewView::fillProjects() {
  // Optional sources that are missing leave their list as constructed; tasks are always read.
  // Activity is gathered across all of these before the projects are compared with now_.
  ReviewItems items;
  items.tasks = services_.tasks.allTasks();
  if (services_.notes) items.notes = services_.notes->allNotes();
  if (services_.documents) items.documents = services_.documents();
  if (services_.events) items.events = services_.events->allEvents();
  if (services_.scratchpadPages) items.pages = services_.scratchpadPages();
  const ProjectActivity activity = WeeklyReview::projectActivity(items);
  for (const auto& project :
       WeeklyReview::quietProjects(activity, now_, services_.projects.projects())) {
    addRow("folder", project->name, "", "", false);
  }
}

void WeeklyReviewView::fillPages() {
  if (!services_.scratchpadPages) return;
  for (const auto& page : WeeklyReview::staleScratchpad(services_.scratchpadPages(), now_)) {
    const std::string updated =
        formatDateSkeleton(page->updatedAt, "yMMMd", services_.catalog.language());
    Gtk::Box& row = addRow("edit_note", page->name, updated, "app-muted", false);
    // The whole row opens the page: a flat button around it.
    auto* open = Gtk::manage(new Gtk::Button());
    open->set_relief(Gtk::RELIEF_NONE);
    // A widget can have one parent, so the row leaves rows_ before entering the button. The
    // separator addRow() may have placed stays behind, and the button packed at the end lands
    // right after it.
    rows_.remove(row);
    open->add(row);
    setAccessible(*open, ATK_ROLE_PUSH_BUTTON, page->name);
    open->signal_clicked().connect([this, id = page->id] { openPage(id); });
    rows_.pack_start(*open, false, false);
    open->show();
  }
}

// Days count from now_: for a review opened on the 10th, 0 means the 10th and 7 the 17th. The row
// is not removed here; the provider's notification leads to the rebuild that drops it.
void WeeklyReviewView::schedule(const std::shared_ptr<const TaskItem>& task, int days) {
  TaskCopyOptions change;
  change.dueDate = WeeklyReview::endOfDay(now_, days);
  spawn(services_.tasks.updateTask(task->copyWith(change)), "rescheduling a reviewed task");
}

// The task is taken by value because the coroutine outlives the click, and a reference into the
// button's handler could dangle once the row is destroyed.
Task<void> WeeklyReviewView::markDone(std::shared_ptr<const TaskItem> task) {
  auto watch = alive_.watch();
  std::shared_ptr<const TaskItem> blocker = co_await services_.tasks.toggleTaskCompleted(task);
  // A non-null result is the task that blocks completion, and its text goes into the message. The
  // watch was taken before the wait because the page may close meanwhile, after which this must
  // not be used.
  if (!blocker || !watch) co_return;
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) co_return;
  overlay->snackBars().clear();
  overlay->snackBars().show(
      SnackBar{.text = services_.catalog.l10n().taskBlockedBySnack(blocker->text)});
}

void WeeklyReviewView::openPage(const std::string& pageId) {
  // Everything needed later is fetched before close_(), which can destroy this view, its services_
  // and the button handler that owns pageId.
  AppOverlay* overlay = AppOverlay::of(*this);
  NavigationProvider& navigation = services_.navigation;
  const std::string id = pageId;
  // The review page goes, then the dialogs of the page below it (the Today panel), so the main
  // view is what opens the scratchpad page.
  close_();
  if (overlay) {
    // Looked up after closing, so the current route is the page that lay below the review.
    if (PageRoute* below = overlay->currentRoute()) overlay->dismissModalsOf(*below);
  }
  navigation.openItem(AppModule::scratchpad, id);
}

}  // namespace quorvel::ui
