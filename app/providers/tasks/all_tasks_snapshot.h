#pragma once

#include <optional>
#include <vector>

#include "app/common/state/change_notifier.h"
#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {

// Every live task, read from the holder once and kept until it notifies: a screen whose parts all
// need the whole list reads it once. Its listeners hear the holder after the kept list is dropped,
// so none of them reads the old one.
class AllTasksSnapshot : public ChangeNotifier {
 public:
  explicit AllTasksSnapshot(TasksProvider& tasks) : tasks_(tasks) {
    connection_ = tasks_.addListener([this] {
      read_.reset();
      notifyListeners();
    });
  }
  ~AllTasksSnapshot() override { connection_.disconnect(); }

  const std::vector<TaskPtr>& all() {
    if (!read_) read_ = tasks_.allTasks();
    return *read_;
  }

 private:
  TasksProvider& tasks_;
  std::optional<std::vector<TaskPtr>> read_;
  sigc::connection connection_;
};

}  // namespace quorvel
