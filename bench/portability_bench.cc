// Exports and imports. Splitting a task file of 10,000 rows (target: under 100 ms) and planning
// the archive of 10,000 tasks, 5,000 notes and 2,000 events (target: under 200 ms, it runs on
// the UI thread).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/repositories/portability/account_export.h"
#include "app/repositories/portability/task_import.h"

namespace quorvel {
namespace {

// Times reading a task CSV and planning an account archive, with made-up input built before the
// timed loops so that only the calls under test count. The two import benchmarks use the same text
// from taskFile, which lets their times be compared. The export benchmark fills its own lists,
// tasks, notes and events, where tasks and notes point to lists by ids such as L3. The CSV quotes
// its content field because that holds a comma and doubled quotes, so the parser's quoting is
// exercised on all 10,000 rows.
std::string taskFile() {
  std::string csv =
      "TYPE,CONTENT,DESCRIPTION,PRIORITY,INDENT,AUTHOR,RESPONSIBLE,DATE,DATE_LANG\r\n";
  for (int row = 0; row < 10'000; ++row) {
    const std::string n = std::to_string(row);
    // The day runs from 10 to 27, so it needs no zero padding: row 20 gives 2024-03-12, priority 1
    // and indent 2.
    csv += "task,\"Call the plumber, then \"\"fix\"\" sink " + n + "\",Notes for " + n + "," +
           std::to_string(1 + row % 4) + "," + (row % 5 == 0 ? "2" : "1") + ",Ana (1),,2024-03-" +
           std::to_string(10 + row % 18) + ",en\r\n";
  }
  return csv;
}

void BM_TaskImportParseCsv(benchmark::State& state) {
  const std::string csv = taskFile();
  for (auto _ : state) benchmark::DoNotOptimize(TaskImport::parseCsv(csv));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_TaskImportParseCsv)->Unit(benchmark::kMillisecond);

void BM_TaskImportParse(benchmark::State& state) {
  const std::string csv = taskFile();
  for (auto _ : state) benchmark::DoNotOptimize(TaskImport::parse(csv));
}
BENCHMARK(BM_TaskImportParse)->Unit(benchmark::kMillisecond);

void BM_AccountExportPlan(benchmark::State& state) {
  AccountExport::Lists lists;
  for (int i = 0; i < 20; ++i) {
    auto list = std::make_shared<TaskList>();
    list->id = "L" + std::to_string(i);
    list->name = "List " + std::to_string(i);
    lists.push_back(list);
  }
  AccountExport::Tasks tasks;
  for (int i = 0; i < 10'000; ++i) {
    auto task = std::make_shared<TaskItem>();
    task->id = "t" + std::to_string(i);
    task->listId = "L" + std::to_string(i % 20);
    task->text = "Task, number " + std::to_string(i);
    task->notes = "Some notes\nover two lines";
    task->dueDate = DateTime::utc(2025, 3, 1 + i % 28);
    task->tagIds = {"g1", "g2"};
    task->subtasks.resize(1);
    task->subtasks[0].text = "first step";
    tasks.push_back(task);
  }
  AccountExport::Notes notes;
  for (int i = 0; i < 5'000; ++i) {
    auto note = std::make_shared<Note>();
    note->id = "n" + std::to_string(i);
    note->listId = "L" + std::to_string(i % 20);
    note->title = "Meeting notes";  // many equal titles: unique paths matter
    // In a raw string the \n stays a backslash and an n, which JSON then reads as a line break.
    note->contentJson = R"([{"insert":"Agenda\n"}])";
    notes.push_back(note);
  }
  AccountExport::Events events;
  for (int i = 0; i < 2'000; ++i) {
    auto event = std::make_shared<EventItem>();
    event->id = "e" + std::to_string(i);
    event->name = "Standup " + std::to_string(i);
    // One event a day from 1 March 2025, so 2,000 of them spread over about five and a half years.
    event->startAt = DateTime::utc(2025, 3, 1, 9).addCalendarDays(i);
    event->endAt = event->startAt.add(std::chrono::minutes(15));
    event->participantEmails = {"a@example.com", "b@example.com"};
    events.push_back(event);
  }
  const ExportNameMap tags = {{"g1", "home"}, {"g2", "urgent"}};
  for (auto _ : state) {
    // The lists go in twice, before the notes and before the tasks, since both use the ids L0 to
    // L19.
    benchmark::DoNotOptimize(AccountExport::plan(events, lists, notes, tags, lists, tasks));
  }
}
BENCHMARK(BM_AccountExportPlan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
