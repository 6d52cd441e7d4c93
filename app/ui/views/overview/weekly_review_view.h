#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/state/change_notifier.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/overview/weekly_review.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AppSettingsProvider;
class EventsProvider;
class NavigationProvider;
class NotesProvider;
class ProjectsProvider;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;
class WindowAppBar;
class WindowChrome;

// What the review page reads and writes.
struct WeeklyReviewServices {
  TasksProvider& tasks;
  ProjectsProvider& projects;
  AppSettingsProvider& settings;
  NavigationProvider& navigation;
  const CatalogHolder& catalog;
  // Their items count towards a project's activity; without them they do not.
  NotesProvider* notes = nullptr;
  EventsProvider* events = nullptr;
  // The documents and scratchpad pages as their holders keep them; unset: none.
  std::function<std::vector<std::shared_ptr<const DocumentItem>>()> documents = nullptr;
  std::function<std::vector<std::shared_ptr<const ScratchpadPage>>()> scratchpadPages = nullptr;
  // Notifies when the pages change; without it the pages are read at each build only.
  ChangeNotifier* scratchpadChanges = nullptr;
  // Null: the window's shared chrome.
  WindowChrome* chrome = nullptr;
};

// The weekly review: overdue tasks, open tasks without a date, quiet projects and stale scratchpad
// pages, one section at a time. Every rule runs against the time the page was first built, and
// finishing records that time; leaving by the back button records nothing.
class WeeklyReviewView : public Gtk::Box {
 public:
  // Pushes the page above whatever is open (the Today panel); `onClosed` runs once it is gone.
  static void open(Gtk::Widget& context, WeeklyReviewServices services,
                   std::function<void()> onClosed = {});

  // `close` pops the page.
  WeeklyReviewView(WeeklyReviewServices services, std::function<void()> close);
  ~WeeklyReviewView() override;

  int step() const { return step_; }
  ReviewSection section() const { return static_cast<ReviewSection>(step_); }
  const DateTime& now() const { return now_; }
  void next();
  void back();
  void finish();

  WindowAppBar& appBar() { return *appBar_; }
  Gtk::ProgressBar& progress() { return *progress_; }
  Gtk::Label& heading() { return heading_; }
  // The section's rows, with a divider between two.
  Gtk::Box& rows() { return rows_; }
  Gtk::Label& emptyMessage() { return empty_; }
  AppButton& finishButton() { return *finish_; }
  AppButton& backButton() { return *back_; }
  AppButton& nextButton() { return *next_; }

 private:
  void relabelAll();
  void rebuild();
  void rebuildSoon();
  void fillTasks(const std::vector<std::shared_ptr<const TaskItem>>& tasks, bool overdue);
  void fillProjects();
  void fillPages();
  // A row of the icon (none: null), the title and the subtitle when there is one.
  Gtk::Box& addRow(const char* icon, const std::string& title, const std::string& subtitle,
                   const char* subtitleClass, bool twoLines);
  void schedule(const std::shared_ptr<const TaskItem>& task, int days);
  Task<void> markDone(std::shared_ptr<const TaskItem> task);
  void openPage(const std::string& pageId);

  WeeklyReviewServices services_;
  std::function<void()> close_;
  const DateTime now_;
  int step_ = 0;
  bool rebuildPending_ = false;
  WindowAppBar* appBar_ = nullptr;
  Gtk::ProgressBar* progress_ = nullptr;
  Gtk::Label heading_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label empty_;
  Gtk::Box controls_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<AppButton> finish_;
  std::unique_ptr<AppButton> back_;
  std::unique_ptr<AppButton> next_;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
