#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/task.h"

namespace quorvel {

enum class TaskImportSource { unknown, todoist, googleTasks, microsoftToDo, genericCsv };

// One task read from another application's file.
struct ImportedTask {
  std::string title{};  // trimmed, never empty
  std::string notes{};  // trimmed
  // Local time.
  std::optional<DateTime> dueDate{};
  bool completed = false;
  // None whenever not completed.
  std::optional<DateTime> completedAt{};
  TaskImportance importance = TaskImportance::none;
  std::vector<std::string> subtasks{};
  // None when the file does not say.
  std::optional<std::string> listName{};

  friend bool operator==(const ImportedTask&, const ImportedTask&) = default;
};

// Bytes appended in fixed pages: growing copies nothing, and pages read once may be freed.
// Numbers and texts are written in a few bytes each and read back from where they begin.
class ImportPages {
 public:
  static constexpr size_t kPageBytes = size_t{1} << 16;
  size_t size() const { return size_; }
  void append(std::string_view bytes);
  void appendNumber(uint64_t value);
  void appendText(std::string_view text);
  void truncate(size_t size);
  // Reading at `at`, which moves past what was read.
  uint64_t number(size_t& at) const;
  void text(size_t& at, std::string& into) const;
  // The pages wholly before `at` are not read again.
  void release(size_t at);

 private:
  std::vector<std::unique_ptr<char[]>> pages_;
  size_t size_ = 0;
  size_t released_ = 0;
};

// The tasks of a file, kept as bytes in pages: a task takes what its texts take and a few bytes
// more (three for a one-letter title), whatever the file wrote around them. Read back in order.
class ImportedTasks {
 public:
  ImportedTasks() = default;
  ImportedTasks(ImportedTasks&&) noexcept = default;
  ImportedTasks& operator=(ImportedTasks&&) noexcept = default;

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Appends the task with its subtasks and list name.
  void push_back(const ImportedTask& task);
  // Every task decoded: for small files and tests.
  std::vector<ImportedTask> decoded() const;
  // The distinct list names of the tasks: trimmed, empty ones left out, compared lower-cased.
  size_t distinctListNames() const;

  friend bool operator==(const ImportedTasks& a, const ImportedTasks& b) {
    return a.decoded() == b.decoded();
  }

  // Reads the tasks one by one in file order, freeing what it has read.
  class Reader;

  // For the readers of the file formats. A task whose list is a named entry of the file (a
  // takeout's task list, whose name may come after its tasks) refers to a slot of names.
  size_t reserveListSlot();
  void setListSlot(size_t slot, std::optional<std::string> name);
  void pushWithListSlot(const ImportedTask& task, size_t slot);
  // A subtask of the task at `index`: never of a task before the last one given a subtask.
  void addSubtask(size_t index, std::string_view title);
  struct Mark {
    size_t count = 0, bytes = 0, subtaskBytes = 0, lastSubtaskTask = 0, slots = 0;
  };
  Mark mark() const;
  // Drops every task, subtask and slot added after the mark.
  void truncate(const Mark& mark);

 private:
  void pushRecord(const ImportedTask& task, std::optional<size_t> slot);
  // Decodes the task at `at` (moved past it) and answers its flags. `slot` tells its list slot, if
  // any; with `keepListName` the name of the slot `slot` held before is not copied again.
  uint64_t decode(size_t& at, ImportedTask& task, std::optional<size_t>& slot,
                  bool keepListName) const;
  // The subtasks of the task at `index`, from `at` where the subtask before is of task `owner`.
  void readSubtasks(size_t index, size_t& at, size_t& owner, std::vector<std::string>& into) const;

  ImportPages records_;
  // Subtasks in task order: the task's index after the one before, then the title.
  ImportPages subtasks_;
  size_t lastSubtaskTask_ = 0;
  std::vector<std::optional<std::string>> slots_;
  size_t count_ = 0;
};

class ImportedTasks::Reader {
 public:
  explicit Reader(ImportedTasks tasks);
  // The next task, or null after the last. It stays the reader's: its fields may be moved out
  // but for listName, which a task of the same list after it keeps without a copy.
  ImportedTask* next();
  // The task just read names the list of the task before it by the same entry of the file (a
  // takeout's list): what was made of that name holds for this task too.
  bool sameListAsBefore() const { return sameList_; }

 private:
  ImportedTasks tasks_;
  ImportedTask task_;
  size_t read_ = 0;
  size_t at_ = 0;
  size_t subtaskAt_ = 0;
  size_t subtaskTask_ = 0;
  std::optional<size_t> slot_;
  bool sameList_ = false;
};

struct TaskImportResult {
  TaskImportSource source = TaskImportSource::unknown;
  ImportedTasks tasks;  // in file order

  bool isEmpty() const { return tasks.empty(); }
};

// Task export files of other applications: a CSV file with a header row, or the JSON of a task
// takeout. Never fails; what cannot be read gives the empty result.
class TaskImport {
 public:
  static TaskImportResult parse(std::string_view text);
  // The same for a text given in pieces: `next` answers the next piece, which stays valid until
  // the next call, and an empty one at the end. Nothing but the tasks is kept of the text.
  static TaskImportResult parse(const std::function<std::string_view()>& next);
  // Rows of fields as written (not trimmed); empty lines are dropped.
  static std::vector<std::vector<std::string>> parseCsv(std::string_view text);
};

}  // namespace quorvel
