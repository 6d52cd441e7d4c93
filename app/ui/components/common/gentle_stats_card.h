#pragma once

#include <gtkmm.h>

#include <optional>

#include "app/l10n/catalog_holder.h"
#include "app/providers/overview/gentle_stats.h"
#include "app/ui/components/common/wrap_box.h"

namespace quorvel {
class AllTasksSnapshot;
class EventsProvider;
class NotesProvider;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

// Where the card reads its lists; a missing holder makes it show nothing.
struct GentleStatsSources {
  TasksProvider* tasks = nullptr;
  NotesProvider* notes = nullptr;
  EventsProvider* events = nullptr;
  // When given, the tasks are read (and followed) through it, sharing the read with the screen
  // that holds the card.
  AllTasksSnapshot* sharedTasks = nullptr;
};

// The past week in numbers: tasks done and overdue always, notes written and events only when
// there are some, or one line when everything is zero. Follows the three holders and the
// language.
class GentleStatsCard : public Gtk::Box {
 public:
  GentleStatsCard(GentleStatsSources sources, const CatalogHolder& catalog);

  // What is shown; none when the card is empty (a holder missing or failing).
  const std::optional<GentleStats>& shown() const { return shown_; }
  Gtk::Label& nothingLine() { return nothing_; }
  // The stat blocks in order, each a number above its label.
  std::vector<Gtk::Widget*> blocks() const;

 protected:
  void on_map() override;

 private:
  // Counts now when shown, else when next shown: a card on a page out of view costs nothing.
  void rebuild();
  Gtk::Widget* block(int count, const std::string& label, bool alarming);

  GentleStatsSources sources_;
  const CatalogHolder& catalog_;
  std::optional<GentleStats> shown_;
  bool stale_ = true;
  Gtk::Label nothing_;
  WrapBox blocks_;
};

}  // namespace quorvel::ui
