/*
 * Shows one week's counts as a row of number-and-caption blocks, or a single line of text when
 * there is nothing to count. Change notices from the holders and language changes both lead to
 * rebuild(), which only marks the card stale while it is unmapped; on_map() then makes up for the
 * skipped count. The result is kept in shown_, which decides whether the line, the blocks or
 * neither is visible.
 */
#include "app/ui/components/common/gentle_stats_card.h"

#include "app/common/debug_log.h"
#include "app/common/locale/number_format.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/tasks/all_tasks_snapshot.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

constexpr int kBlockSpacing = 24;
constexpr int kLineSpacing = 12;

}  // namespace

// Keeps the catalogue by reference and the holders as raw pointers, so they have to outlive the
// card's use of them.
GentleStatsCard::GentleStatsCard(GentleStatsSources sources, const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      sources_(sources),
      catalog_(catalog),
      blocks_(kBlockSpacing, kLineSpacing) {
  get_style_context()->add_class("gentle-stats-card");
  wrapLeft(nothing_);
  setLabelFont(nothing_, 12, 400);
  // A parent's show_all() must not reveal the line and the blocks together; rebuild() alone sets
  // their visibility.
  nothing_.set_no_show_all(true);
  blocks_.set_no_show_all(true);
  pack_start(nothing_, false, false);
  pack_start(blocks_, false, false);
  // Listens to the same object the tasks are counted from, so a notice comes from the list that is
  // read.
  ChangeNotifier* tasks = sources_.sharedTasks ? static_cast<ChangeNotifier*>(sources_.sharedTasks)
                                               : static_cast<ChangeNotifier*>(sources_.tasks);
  for (ChangeNotifier* holder :
       {tasks, static_cast<ChangeNotifier*>(sources_.notes),
        static_cast<ChangeNotifier*>(sources_.events)}) {
    if (holder) holder->addListener(sigc::mem_fun(*this, &GentleStatsCard::rebuild));
  }
  relabel(*this, catalog_, [this](const AppLocalizations&) { rebuild(); });
}

std::vector<Gtk::Widget*> GentleStatsCard::blocks() const { return blocks_.children(); }

void GentleStatsCard::on_map() {
  // The base handler sets the mapped flag that rebuild() tests; called later, the card would stay
  // stale.
  Gtk::Box::on_map();
  if (stale_) rebuild();
}

void GentleStatsCard::rebuild() {
  stale_ = !get_mapped();
  if (stale_) return;
  // Cleared before counting, so an exception leaves the card empty instead of showing old numbers.
  shown_.reset();
  try {
    // `tasks` has to be set even when `sharedTasks` supplies the list.
    if (sources_.tasks && sources_.notes && sources_.events) {
      // The shared list is read in place: a copy of ten thousand pointers costs as much as the count.
      const auto count = [&](const std::vector<TaskPtr>& tasks) {
        return GentleStats::forWeek(sources_.events->allEvents(), sources_.notes->allNotes(), tasks);
      };
      shown_ = sources_.sharedTasks ? count(sources_.sharedTasks->all())
                                    : count(sources_.tasks->allTasks());
    }
  } catch (const std::exception& error) {
    debugLog(std::string("the week's numbers were not counted: ") + error.what());
  }
  for (Gtk::Widget* child : blocks_.get_children()) gtk_widget_destroy(child->gobj());
  // With no result both conditions are false and both children are hidden.
  nothing_.set_visible(shown_ && shown_->nothing());
  blocks_.set_visible(shown_ && !shown_->nothing());
  if (!shown_) return;
  const AppLocalizations& l10n = catalog_.l10n();
  nothing_.set_text(l10n.statsNothingYet());
  if (shown_->nothing()) return;
  blocks_.append(*block(shown_->tasksDone, l10n.statsTasksDone(), false));
  // Stays at zero too, but takes the error colour only above it: 3 done, 0 overdue, 0 notes and 2
  // events give three blocks, none coloured.
  blocks_.append(*block(shown_->tasksOverdue, l10n.statsTasksOverdue(), shown_->tasksOverdue > 0));
  if (shown_->notesWritten > 0)
    blocks_.append(*block(shown_->notesWritten, l10n.statsNotesWritten(), false));
  if (shown_->eventsAttended > 0)
    blocks_.append(*block(shown_->eventsAttended, l10n.statsEventsAttended(), false));
  // show_all() on blocks_ itself would be ignored because of its no-show-all flag, so the children
  // are shown instead.
  blocks_.show_all_children();
}

// The returned column is managed: the container it is appended to takes ownership.
Gtk::Widget* GentleStatsCard::block(int count, const std::string& label, bool alarming) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  auto* number = Gtk::manage(new Gtk::Label(l10n::formatDecimal(count, 0, catalog_.language())));
  number->set_xalign(0);
  setLabelFont(*number, 24, 700);
  number->get_style_context()->add_class("gentle-stat-number");
  if (alarming) number->get_style_context()->add_class("app-error-text");
  auto* caption = Gtk::manage(new Gtk::Label(label));
  caption->set_xalign(0);
  setLabelFont(*caption, 12, 400);
  caption->get_style_context()->add_class("app-muted");
  column->pack_start(*number, false, false);
  column->pack_start(*caption, false, false);
  // Read as one: "2 tasks done".
  setAccessible(*column, ATK_ROLE_LABEL, number->get_text() + " " + label);
  return column;
}

}  // namespace quorvel::ui
