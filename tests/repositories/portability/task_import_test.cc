/*
 * Feeds small hand-written files to TaskImport and checks what comes out: the rows of a CSV, the
 * format recognised and the tasks built from it. Most tests call parse() with a whole text, then
 * decode the kept tasks and compare them field by field; two hand the text over in pieces through
 * a callback instead. Expected dates are local times, so tests whose input holds UTC moments first
 * pin a zone with ZoneGuard. The later tests measure memory while a file is read and check that
 * ImportedTasks gives back what was pushed into it.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/repositories/portability/task_import.h"
#include "tests/support/zone_guard.h"

#if defined(__SANITIZE_ADDRESS__)
// The address checker's count of what is allocated; its header comes with another compiler only.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quorvel::testing::task_import_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Decodes the kept tasks and copies their titles in order, so one assertion checks count, order
// and titles before a test indexes into the list.
std::vector<std::string> titles(const TaskImportResult& result) {
  std::vector<std::string> out;
  for (const ImportedTask& task : result.tasks.decoded()) out.push_back(task.title);
  return out;
}

TEST(TaskImportTest, SplitsCsv) {
  struct Case {
    const char* what;
    std::string text;
    Rows rows;
  };
  // Empty lines give no row, but a line with a single blank does. In "3,\r\r\n4" the comma opens a
  // second, empty field, and neither carriage return lands in a field, which leaves {"3", ""} and
  // {"4"}. A pair of quotes with nothing between them makes a row of one empty field, unlike an
  // empty line.
  const std::vector<Case> cases = {
      {"quoted comma, line break and doubled quote",
       "a,\"b,\r\nc \"\"q\"\"\",d\n",
       {{"a", "b,\r\nc \"q\"", "d"}}},
      {"CRLF, blank lines and a last line without end",
       "h1,h2\r\n\r\n\n1,2\r\n \n3,\r\r\n4",
       {{"h1", "h2"}, {"1", "2"}, {" "}, {"3", ""}, {"4"}}},
      {"a quote inside a field joins the parts", "ab\"c,d\"e,f", {{"abc,de", "f"}}},
      {"a quoted empty field is content", "\"\"\n,\n", {{""}, {"", ""}}},
      {"an open quote runs to the end", "x,\"y\nz", {{"x", "y\nz"}}},
      {"nothing", "", {}},
      {"fields keep their blanks and other scripts",
       " ä ,\u00a0ß\u00a0",
       {{" ä ", "\u00a0ß\u00a0"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskImport::parseCsv(c.text), c.rows) << c.what;
}

TEST(TaskImportTest, ReadsTodoistWithIndentsAndSkippedRows) {
  // "Orphan sub" is indented but has no task above it, so it becomes a task itself. Oat at indent
  // 2 and Soy at indent 3 both land flat under "Buy milk". The section, the note and the task
  // without content give nothing, and the last row counts although no line end follows it.
  const std::string csv =
      "TYPE,CONTENT,DESCRIPTION,PRIORITY,INDENT,DATE\r\n"
      "task,Orphan sub,,1,2,\r\n"
      "section,Errands,,,1,\r\n"
      "task, Buy milk ,  two litres ,4,1,5 Mar 2024\r\n"
      "note,A comment,,,,\r\n"
      "task,Oat,,1,2,\r\n"
      "task,Soy,,3,3,\r\n"
      "task,,,,1,\r\n"
      "task,Call mom,,2,1,\r\n"
      "task,Ask,,,2,";
  TaskImportResult result = TaskImport::parse(csv);
  EXPECT_EQ(result.source, TaskImportSource::todoist);
  // An assertion that stops the test, because the lines below index up to the third task.
  ASSERT_EQ(titles(result), (std::vector<std::string>{"Orphan sub", "Buy milk", "Call mom"}));
  const ImportedTask milk = result.tasks.decoded()[1];
  EXPECT_EQ(milk.notes, "two litres");
  EXPECT_EQ(milk.importance, TaskImportance::critical);
  EXPECT_EQ(milk.dueDate, DateTime::local(2024, 3, 5));
  EXPECT_EQ(milk.subtasks, (std::vector<std::string>{"Oat", "Soy"}));
  // There is no list column here, and the section "Errands" is not taken as one, so the name is
  // absent rather than empty.
  EXPECT_EQ(milk.listName, std::nullopt);
  EXPECT_EQ(result.tasks.decoded()[0].importance, TaskImportance::none);
  EXPECT_TRUE(result.tasks.decoded()[0].subtasks.empty());
  EXPECT_EQ(result.tasks.decoded()[2].importance, TaskImportance::medium);
  EXPECT_EQ(result.tasks.decoded()[2].subtasks, std::vector<std::string>{"Ask"});
}

TEST(TaskImportTest, PicksColumnsAndSource) {
  // Subject wins over Title when both columns exist, so "ignored" must not show up. The byte order
  // mark before the first heading must not become part of its name, or Subject would not be found.
  TaskImportResult microsoft = TaskImport::parse(
      "\xEF\xBB\xBFSubject,Title,Folder,Importance\nPay rent,ignored,Home,High\n");
  EXPECT_EQ(microsoft.source, TaskImportSource::microsoftToDo);
  ASSERT_EQ(titles(microsoft), std::vector<std::string>{"Pay rent"});
  EXPECT_EQ(microsoft.tasks.decoded()[0].listName, "Home");
  EXPECT_EQ(microsoft.tasks.decoded()[0].importance, TaskImportance::critical);

  TaskImportResult generic = TaskImport::parse("\xEF\xBB\xBF  Name,List\nA,\nB\n");
  EXPECT_EQ(generic.source, TaskImportSource::genericCsv);
  ASSERT_EQ(titles(generic), (std::vector<std::string>{"A", "B"}));
  // Row A has an empty List cell and row B has no cell there at all. Both read as an empty name,
  // not as an absent one, because the column itself exists.
  EXPECT_EQ(generic.tasks.decoded()[0].listName, "");
  EXPECT_EQ(generic.tasks.decoded()[1].listName, "");

  // A known heading without rows, unknown headings, broken JSON and JSON that is not a takeout end
  // alike: no exception, no tasks and an unknown source.
  for (const char* unreadable :
       {"", "   ", "Title\n", "Foo,Bar\n1,2\n", "{\"items\":{}}", "{bad", "[1,", "\"just text\""}) {
    TaskImportResult empty = TaskImport::parse(unreadable);
    EXPECT_EQ(empty.source, TaskImportSource::unknown) << unreadable;
    EXPECT_TRUE(empty.isEmpty()) << unreadable;
  }
}

TEST(TaskImportTest, ReadsDoneAndCompletionTime) {
  ZoneGuard zone("America/New_York");
  // Status and Completed are both present, so the first says whether a task is done and the second
  // when. Row a is done without a time, and row d has nothing usable in either cell.
  TaskImportResult both = TaskImport::parse(
      "Title,Status,Completed\n"
      "a,Completed,\n"
      "b,open,2024-03-01 10:30\n"
      "c,DONE,2024-03-02T12:00:00Z\n"
      "d,no,nonsense\n");
  ASSERT_EQ(both.tasks.size(), 4u);
  EXPECT_TRUE(both.tasks.decoded()[0].completed);
  EXPECT_EQ(both.tasks.decoded()[0].completedAt, std::nullopt);
  // The status says "open", but a readable completion time is enough to make the task done.
  EXPECT_TRUE(both.tasks.decoded()[1].completed);
  EXPECT_EQ(both.tasks.decoded()[1].completedAt, DateTime::local(2024, 3, 1, 10, 30));
  // New York is five hours behind UTC on 2 March, before summer time starts, so 12:00Z becomes
  // 07:00.
  EXPECT_EQ(both.tasks.decoded()[2].completedAt, DateTime::local(2024, 3, 2, 7));
  EXPECT_FALSE(both.tasks.decoded()[3].completed);
  EXPECT_EQ(both.tasks.decoded()[3].completedAt, std::nullopt);

  // Without a Status column the Completed cell does both jobs: "true" means done at an unknown
  // time, a date means done on that day, and an empty cell means open.
  TaskImportResult only = TaskImport::parse("Task,Completed\nx,true\ny,2024-05-06\nz,\n");
  ASSERT_EQ(only.tasks.size(), 3u);
  EXPECT_TRUE(only.tasks.decoded()[0].completed);
  EXPECT_EQ(only.tasks.decoded()[0].completedAt, std::nullopt);
  EXPECT_TRUE(only.tasks.decoded()[1].completed);
  EXPECT_EQ(only.tasks.decoded()[1].completedAt, DateTime::local(2024, 5, 6));
  EXPECT_FALSE(only.tasks.decoded()[2].completed);
}

TEST(TaskImportTest, ReadsPriorities) {
  // Words and digits do not share one scale: the word "high" gives critical, as "4" does, while
  // "3" gives high. Case and surrounding blanks do not matter, and a word that is not known, such
  // as "urgent", gives none instead of failing.
  const std::vector<std::pair<std::string, TaskImportance>> cases = {
      {"4", TaskImportance::critical},    {" HIGH ", TaskImportance::critical},
      {"3", TaskImportance::high},        {"2", TaskImportance::medium},
      {"Normal", TaskImportance::medium}, {"medium", TaskImportance::medium},
      {"low", TaskImportance::low},       {"1", TaskImportance::none},
      {"", TaskImportance::none},         {"urgent", TaskImportance::none},
  };
  for (const auto& [cell, importance] : cases) {
    TaskImportResult result = TaskImport::parse("title,priority\nx," + cell + "\n");
    ASSERT_EQ(result.tasks.size(), 1u);
    EXPECT_EQ(result.tasks.decoded()[0].importance, importance) << cell;
  }
}

TEST(TaskImportTest, ReadsDueDates) {
  // One zone lies behind UTC and one ahead, so a date wrongly shifted between UTC and local time
  // shows up in at least one of them.
  for (const char* zoneName : {"America/Los_Angeles", "Asia/Tokyo"}) {
    ZoneGuard zone(zoneName);
    // Midnight UTC stands for a calendar day and keeps it: converted as a moment,
    // 2024-03-01T00:00Z would be 16:00 on 29 February in Los Angeles. Other times with a zone are
    // moments and are converted, so 10:30 at +0100 is 09:30 UTC. Month names are read in English
    // only, with the day first.
    const std::vector<std::pair<std::string, std::optional<DateTime>>> cases = {
        {"2024-03-01T00:00:00.000Z", DateTime::local(2024, 3, 1)},
        {"2024-03-01T10:30:00Z", DateTime::utc(2024, 3, 1, 10, 30).toLocal()},
        {"20240301T103000+0100", DateTime::utc(2024, 3, 1, 9, 30).toLocal()},
        {"2024-03-01", DateTime::local(2024, 3, 1)},
        {"2024-02-29 23:59:59", DateTime::local(2024, 2, 29, 23, 59, 59)},
        {"5 Mar 2024", DateTime::local(2024, 3, 5)},
        {"05-march-2024", DateTime::local(2024, 3, 5)},
        {"5/MAR/2024", DateTime::local(2024, 3, 5)},
        // Fields beyond their range carry over.
        {"31 Feb 2023", DateTime::local(2023, 3, 3)},
        {"0 Mar 2024", DateTime::local(2024, 2, 29)},
        {"2023-02-29", DateTime::local(2023, 3, 1)},
        {"2023-02-30T00:00:00.000Z", DateTime::local(2023, 3, 2)},
        {"2024-13-01", DateTime::local(2025, 1, 1)},
        {"2024-03-01T24:00", DateTime::local(2024, 3, 2)},
        {"2024-03-01T23:60", DateTime::local(2024, 3, 2)},
        {"2024-03-01T23:59:60", DateTime::local(2024, 3, 2)},
        {"Mar 5 2024", std::nullopt},
        {"5 Mrz 2024", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& [cell, due] : cases) {
      TaskImportResult result = TaskImport::parse("title,due\nx,\"" + cell + "\"\n");
      // A date that cannot be read costs the task its due date, not its place in the result.
      ASSERT_EQ(result.tasks.size(), 1u);
      EXPECT_EQ(result.tasks.decoded()[0].dueDate, due) << cell << " in " << zoneName;
    }
  }
}

TEST(TaskImportTest, ReadsTakeoutInTwoPasses) {
  ZoneGuard zone("Europe/Berlin");
  // "Child first" comes before the parent it names, so it can be placed only once the whole list
  // is known. The grandchild, the task with an unknown parent, the blank title and the entry that
  // is no object are all left out, while the number 12.5 and the flag true are accepted as titles
  // in text form.
  const std::string takeout = R"(
  {"kind":"tasks#taskLists","items":[
    {"title":"My Tasks","items":[
      {"id":"c1","title":"Child first","parent":"p1"},
      {"id":"p1","title":" Parent ","notes":" n ","status":"completed",
       "completed":"2024-03-02T08:00:00.000Z","due":"2024-03-05T00:00:00.000Z"},
      {"id":"g1","title":"Grandchild","parent":"c1"},
      {"id":"u1","title":"Unknown parent","parent":"nobody"},
      {"id":"p2","title":"Done later","status":"completed","updated":"2024-04-01T10:00:00Z",
       "due":{"date":"2024-04-02"}},
      {"id":"p3","title":"  "},
      {"id":7,"title":12.5,"status":"needsAction"},
      "not an object"
    ]},
    {"title":"Empty","items":[]},
    {"items":"none"},
    {"title":true,"items":[{"title":"Flag list"}]}
  ]})";
  // A byte order mark and a line break stand before the first brace; the text must still be
  // recognised as JSON and not be split as CSV.
  TaskImportResult result = TaskImport::parse("\xEF\xBB\xBF\n" + takeout);
  EXPECT_EQ(result.source, TaskImportSource::googleTasks);
  ASSERT_EQ(titles(result),
            (std::vector<std::string>{"Parent", "Done later", "12.5", "Flag list"}));
  const ImportedTask parent = result.tasks.decoded()[0];
  EXPECT_EQ(parent.notes, "n");
  EXPECT_TRUE(parent.completed);
  // Berlin is one hour ahead of UTC in early March, so 08:00Z is 09:00.
  EXPECT_EQ(parent.completedAt, DateTime::local(2024, 3, 2, 9));
  EXPECT_EQ(parent.dueDate, DateTime::local(2024, 3, 5));
  // Subtasks go one level deep: "Grandchild" names "Child first", which is itself a subtask, and
  // it is not moved up to "Parent".
  EXPECT_EQ(parent.subtasks, std::vector<std::string>{"Child first"});
  EXPECT_EQ(parent.listName, "My Tasks");
  // This task is completed but has no completion time, so its "updated" time stands in. By April
  // summer time applies, and 10:00Z is 12:00.
  EXPECT_EQ(result.tasks.decoded()[1].completedAt, DateTime::local(2024, 4, 1, 12));
  EXPECT_EQ(result.tasks.decoded()[1].dueDate, DateTime::local(2024, 4, 2));
  EXPECT_FALSE(result.tasks.decoded()[2].completed);
  EXPECT_EQ(result.tasks.decoded()[3].listName, "true");

  // A bare array of lists is accepted as well, and a list without tasks is enough to recognise the
  // source.
  TaskImportResult noTasks = TaskImport::parse(R"([{"title":"A","items":[]}])");
  EXPECT_EQ(noTasks.source, TaskImportSource::googleTasks);
  EXPECT_TRUE(noTasks.isEmpty());

  // A repeated member counts with its last value, as in a tree.
  EXPECT_EQ(titles(TaskImport::parse(R"({"items":[{"items":[{"title":"a"}]}],"items":[]})")),
            std::vector<std::string>{});
  // The last value wins even when it is of the wrong type: 7 replaces the earlier array, whose
  // task "a" must not survive.
  EXPECT_TRUE(TaskImport::parse(R"({"items":[{"items":[{"title":"a"}]}],"items":7})").isEmpty());
  // Several repeats at once: the second "items" drops task "a", title "c" replaces "b", and the
  // due object replaces the plain date. The list's second title is an object, so "L" is gone and
  // no name remains.
  TaskImportResult repeated = TaskImport::parse(
      R"([{"items":[{"title":"a"}],"title":"L","items":[{"title":"b","title":"c","due":"2024-03-05",)"
      R"("due":{"date":"2024-03-06"}}],"title":{"x":1}}])");
  ASSERT_EQ(titles(repeated), std::vector<std::string>{"c"});
  EXPECT_EQ(repeated.tasks.decoded()[0].dueDate, DateTime::local(2024, 3, 6));
  EXPECT_EQ(repeated.tasks.decoded()[0].listName, std::nullopt);

  // Nesting beyond what any JSON value here may hold reads as nothing.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  EXPECT_TRUE(TaskImport::parse(deep).isEmpty());
  EXPECT_EQ(TaskImport::parse(deep).source, TaskImportSource::unknown);
}

// A file is read in pieces: where they are cut changes nothing, also inside a doubled quote, a
// line end or a character of the white space before a takeout.
TEST(TaskImportTest, ReadsTheSameInPiecesOfAnySize) {
  ZoneGuard zone("Europe/Berlin");
  const std::vector<std::string> texts = {
      "Title,Notes,Due\r\n\"a \"\"quoted\"\" one\",\"line\r\nbreak\",5 Mar "
      "2024\r\nb,,\"\"\r\n\"c\"",
      "TYPE,CONTENT,INDENT\ntask,Parent,1\ntask,Child,2\nsection,S,1\ntask,Next,1",
      "\xE3\x80\x80\xEF\xBB\xBF [{\"title\":\"L\",\"items\":[{\"id\":\"p\",\"title\":\"P\","
      "\"due\":{\"dateTime\":\"2024-03-05T10:00:00Z\"}},{\"title\":\"C\",\"parent\":\"p\"}]}]",
      "\xE3\x80\x80Title\nx",
  };
  for (const std::string& text : texts) {
    const TaskImportResult whole = TaskImport::parse(std::string_view(text));
    // Without this, two readings that both found nothing would count as equal.
    ASSERT_FALSE(whole.isEmpty()) << text;
    // Pieces of one byte cut at every possible place; 2, 3 and 5 shift the cuts against the two-
    // and three-byte sequences.
    for (size_t size : {1, 2, 3, 5, 64}) {
      size_t at = 0;
      const TaskImportResult pieces = TaskImport::parse([&]() {
        // The offset grows by the full piece size and may pass the end, where substr would throw.
        // Capping it gives an empty piece instead, which ends the read.
        std::string_view piece = std::string_view(text).substr(std::min(at, text.size()), size);
        at += size;
        return piece;
      });
      EXPECT_EQ(pieces.source, whole.source) << text << " in pieces of " << size;
      EXPECT_EQ(pieces.tasks, whole.tasks) << text << " in pieces of " << size;
    }
  }
}

// Bytes the process holds allocated now.
size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // Large blocks that malloc maps on their own are counted in hblkhd and not in uordblks, so both
  // are needed to see big buffers.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Files made to cost the most per byte. What a read holds, while it reads and after, stays under
// four times the file: the tasks are kept as bytes, a row's cells only while it is read, and a
// takeout's subtasks go to one task however many tasks carry the id they name.
TEST(TaskImportTest, WhatAReadHoldsStaysUnderFourTimesTheFile) {
  constexpr size_t kBytes = size_t{1} << 20;
  // Adds parts while the head, one more part and the tail still fit in kBytes, so the text comes
  // close to that size without passing it. For the rows of two bytes that is 6 bytes of heading
  // and 524,285 rows.
  auto repeat = [](std::string head, std::string_view part, std::string_view tail) {
    while (head.size() + part.size() + tail.size() <= kBytes) head += part;
    return head + std::string(tail);
  };
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"rows of two bytes", repeat("Title\n", "x\n", "")},
      {"one line of cells", repeat("Title,Notes\nx", ",a", "\n")},
      {"one-letter takeout tasks",
       repeat(R"([{"items":[{"title":"a"})", R"(,{"title":"a"})", "]}]")},
      {"one-letter tasks with lists", repeat("Title,List\n", "x,a\nx,b\nx,c\n", "")},
  };
  for (const Case& c : cases) {
    // Taken after the texts are built, so they do not count as held by the read. Signed, because
    // the later count may also fall below it.
    const auto before = static_cast<int64_t>(allocatedBytes());
    int64_t peak = 0;
    size_t at = 0;
    TaskImportResult result = TaskImport::parse([&]() {
      // Samples on each request for more input, so memory held from one piece to the next is seen
      // and not only what is left at the end.
      peak = std::max(peak, static_cast<int64_t>(allocatedBytes()) - before);
      std::string_view piece = std::string_view(c.text).substr(std::min(at, c.text.size()), 4096);
      at += piece.size();
      return piece;
    });
    // The last sample is taken while the result is still alive, so it covers the finished tasks
    // too.
    peak = std::max(peak, static_cast<int64_t>(allocatedBytes()) - before);
    ASSERT_FALSE(result.isEmpty()) << c.what;
    // For the two-byte rows this leaves about eight bytes per task, far less than one ImportedTask
    // object would take.
    EXPECT_LT(peak, static_cast<int64_t>(4 * c.text.size()))
        << c.what << ": " << result.tasks.size() << " tasks";
  }

  // Tasks sharing an id: the first takes the subtasks that name it, the others none.
  std::string takeout = R"([{"items":[)";
  // Each round adds a subtask naming "p" and another task with that same id. Copying the subtasks
  // to all of them would give 200 times 200 entries.
  for (int i = 0; i < 200; ++i) takeout += R"({"title":"s","parent":"p"},{"id":"p","title":"a"},)";
  // The closing task follows the loop's trailing comma, which keeps the JSON valid, and makes the
  // count 201.
  takeout += R"({"title":"last"}]}])";
  const std::vector<ImportedTask> shared = TaskImport::parse(takeout).tasks.decoded();
  ASSERT_EQ(shared.size(), 201u);
  EXPECT_EQ(shared[0].subtasks, std::vector<std::string>(200, "s"));
  EXPECT_TRUE(shared[1].subtasks.empty());
}

TEST(TaskImportTest, CountsDistinctListNamesTrimmedAndIgnoringCase) {
  struct Case {
    const char* text;
    size_t lists;
  };
  // In the first text "Work" and "work " are one list, "Home" is the second, and the empty and
  // blank cells count for nothing. In the takeout "Work" and " WORK" are one, the untitled list
  // has no name, and "Home" holds no tasks, so it does not count.
  const std::vector<Case> cases = {
      {"Title,List\na,Work\nb,work \nc,Home\nd,\ne,  \n", 2},
      {"Title\na\nb\n", 0},
      {R"([{"title":"Work","items":[{"title":"a"},{"title":"b"}]},{"title":" WORK",)"
       R"("items":[{"title":"c"}]},{"items":[{"title":"d"}]},{"title":"Home","items":[]}])",
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskImport::parse(c.text).tasks.distinctListNames(), c.lists) << c.text;
  }
}

// What is kept reads back as it was given, and a reader gives the same and frees as it goes.
TEST(TaskImportTest, KeptTasksReadBackWhole) {
  std::vector<ImportedTask> given(3);
  // Values that a compact form could lose: notes longer than a 16-bit length can tell, a UTC time
  // with sub-second parts beside a local one before 1970, an empty subtask between two others, and
  // an empty list name that must not turn into an absent one.
  given[0] = {.title = "a",
              .notes = std::string(70'000, 'n'),
              .dueDate = DateTime::utc(2024, 3, 1, 10, 30, 0, 1, 2),
              .completed = true,
              .completedAt = DateTime::local(1960, 1, 2),
              .importance = TaskImportance::critical,
              .subtasks = {"s1", "", "s3"},
              .listName = ""};
  given[1] = {.title = "b", .listName = "L"};
  given[2] = {.title = "c", .subtasks = {"only"}};
  ImportedTasks kept;
  for (const ImportedTask& task : given) kept.push_back(task);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.decoded(), given);
  // The reader takes the tasks over by move, so decoded() has to be compared before this line.
  ImportedTasks::Reader reader(std::move(kept));
  for (const ImportedTask& task : given) {
    const ImportedTask* read = reader.next();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, task);
  }
  // A null pointer marks the end, after exactly as many tasks as were pushed.
  EXPECT_EQ(reader.next(), nullptr);
}

}  // namespace
}  // namespace quorvel::testing::task_import_test
