#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/views/events/event_paint.h"
#include "app/ui/views/events/task_block.h"

namespace quorvel::ui {

// The drag target the strip's chips offer and the day columns accept: the task's id.
inline constexpr const char* kTaskDragTarget = "application/x-quorvel-task";

// The ids of tasks linked to any live event: they are on the calendar already.
std::set<std::string> placedTaskIds(const EventsProvider& events, const LinksProvider* links);

// The open tasks that can be dropped on the shown days, each once, at its first day; hidden when
// there is none.
class TaskBlockStrip : public Gtk::Box {
 public:
  TaskBlockStrip(EventsViewContext context, std::function<std::vector<DateTime>()> days);

  const std::vector<TaskRecord>& tasks() const { return shown_; }
  // The chip of a task (tests).
  Gtk::Widget* chipFor(const std::string& taskId) const;

 private:
  void refresh();
  std::unique_ptr<Gtk::Widget> buildChip(const TaskRecord& task);

  EventsViewContext context_;
  std::function<std::vector<DateTime>()> days_;
  std::vector<TaskRecord> shown_;
  std::string signature_;
  Gtk::Box hint_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label hintLabel_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::vector<std::unique_ptr<Gtk::Widget>> chipWidgets_;
  std::vector<std::string> chipIds_;
};

}  // namespace quorvel::ui
