/*
 * Checks how an account's data becomes the files of an export archive, down to the exact bytes.
 * `AccountExport::plan` turns the items into finished README, CSV and JSON entries and a list of
 * notes that so far have only a path, a title and a body. `noteFiles` then renders one such note
 * as Markdown, with its pictures split between bytes ready to store, files to copy from the device
 * and paths that are missing. Names pass through `safeSegment` and `uniquePath`, the latter with a
 * set of used paths that the caller keeps across calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/json.h"
#include "app/repositories/portability/account_export.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing::account_export_test {
namespace {

using Tasks = AccountExport::Tasks;
using Notes = AccountExport::Notes;
using Events = AccountExport::Events;
using Lists = AccountExport::Lists;

std::shared_ptr<TaskList> list(std::string id, std::string name) {
  auto made = std::make_shared<TaskList>();
  made->id = std::move(id);
  made->name = std::move(name);
  return made;
}

// The fixed creation time appears in the expected JSON, so changing it here breaks those texts.
std::shared_ptr<TaskItem> task(std::string id, std::string listId, std::string text) {
  auto made = std::make_shared<TaskItem>();
  made->id = std::move(id);
  made->listId = std::move(listId);
  made->text = std::move(text);
  made->createdAt = DateTime::utc(2025, 1, 2, 3, 4, 5);
  return made;
}

// The default body is a lone newline, an empty note in the format used here.
std::shared_ptr<Note> note(std::string id, std::string listId, std::string title,
                           std::string body = R"([{"insert":"\n"}])") {
  auto made = std::make_shared<Note>();
  made->id = std::move(id);
  made->listId = std::move(listId);
  made->title = std::move(title);
  made->contentJson = std::move(body);
  return made;
}

// The start in 2025 matters to the CSV cell test, which finds the end of the name by the text
// ",2025".
std::shared_ptr<EventItem> event(std::string id, std::string name) {
  auto made = std::make_shared<EventItem>();
  made->id = std::move(id);
  made->name = std::move(name);
  made->startAt = DateTime::utc(2025, 3, 7, 9);
  made->endAt = DateTime::utc(2025, 3, 7, 10);
  return made;
}

TaskSubtask subtask(std::string text, bool completed, bool deleted = false) {
  TaskSubtask made;
  // The id has to be copied before the next line moves the text away.
  made.id = text;
  made.text = std::move(text);
  made.completed = completed;
  if (deleted) made.deletedAt = DateTime::utc(2025, 1, 1);
  return made;
}

// Gives two operations joined by a comma, the picture and the newline after it, without enclosing
// brackets. The embed is dumped as JSON so that backslashes in a Windows path are escaped
// properly.
std::string image(const std::string& sourceType, const std::string& source) {
  const OrderedJson embed = {{"_type", "image"}, {"source_type", sourceType}, {"source", source}};
  return R"({"insert":)" + embed.dump() + R"(},{"insert":"\n"})";
}

// A closing newline operation follows the last comma, so the list stays valid JSON even when `ops`
// is empty.
std::string body(const std::vector<std::string>& ops) {
  std::string out = "[";
  for (const std::string& op : ops) out += op + ",";
  return out + R"({"insert":"\n"}])";
}

// The row after the header.
std::string firstRow(const std::string& csv) {
  // Rows are separated by CRLF. The header holds none, so the first match is its end, and a lone
  // carriage return or newline inside a cell cannot be taken for it. With no rows there is no
  // match and the result is empty.
  size_t start = csv.find("\r\n");
  return start == std::string::npos ? std::string() : csv.substr(start + 2);
}

// Two rules act on a cell. A first character that a spreadsheet could take for the start of a
// formula gets an apostrophe in front, and a comma, quote or line break puts the cell in quotes,
// with inner quotes doubled. `=a,b` needs both, with the apostrophe inside the quotes; `x=1` needs
// neither, as only the first character counts for the guard.
TEST(AccountExportTest, GuardsAndQuotesCsvCells) {
  struct Case {
    std::string cell;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"-5", "'-5"},
      {"+1", "'+1"},
      {"@home", "'@home"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a,b", "\"a,b\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=a,b", "\"'=a,b\""},
      {"x=1", "x=1"},
  };
  for (const Case& c : cases) {
    std::string row = firstRow(AccountExport::eventsCsv({event("e", c.cell)}));
    // Cutting at the first comma would split cells such as `a,b`. The next column starts with the
    // year, so ",2025" marks the end of the name cell whatever it holds.
    EXPECT_EQ(row.substr(0, row.find(",2025")), c.written) << c.cell;
  }
}

// Without any data the five fixed files are still there, so a reader of the archive can rely on
// them. The CSV files hold the header with no line break after it.
TEST(AccountExportTest, EmptyExportHoldsHeadersAndEmptyArrays) {
  AccountExportPlan plan = AccountExport::plan({}, {}, {}, {}, {}, {});
  ASSERT_EQ(plan.entries.size(), 5u);
  const std::vector<std::string> paths = {"README.txt", "tasks.csv", "tasks.json", "events.csv",
                                          "events.json"};
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(plan.entries[i].path, paths[i]);
  EXPECT_EQ(plan.entries[1].bytes,
            "list,task,notes,due,completed,completed at,importance,status,assignee,repeat,"
            "estimate minutes,tags,subtasks");
  EXPECT_EQ(plan.entries[2].bytes, "[]");
  EXPECT_EQ(plan.entries[3].bytes,
            "event,starts,ends,all day,location,participants,summary,description");
  EXPECT_EQ(plan.entries[4].bytes, "[]");
  EXPECT_TRUE(plan.notes.empty());
}

TEST(AccountExportTest, ReadmeCarriesTheLocalTimeOfTheExport) {
  ZoneGuard zone("Europe/Berlin");
  // The clock takes microseconds: 1,741,338,000 seconds is 09:00 UTC on 7 March 2025, and 123
  // microseconds follow. Berlin is one hour ahead in March, so the text says 10:00, with all six
  // decimals and no zone mark.
  ScopedFakeTime time(1'741'338'000'000'000 + 123);  // 2025-03-07T09:00:00.000123Z
  const std::string expected =
      "Quorvel export\n"
      "Taken on 2025-03-07T10:00:00.000123\n"
      "\n"
      "tasks.csv / tasks.json   every task, with its subtasks\n"
      "events.csv / events.json every event\n"
      "notes/                   one Markdown file per note, in a folder per list;\n"
      "                         its pictures in the .assets folder beside it\n"
      "documents/               your files, exactly as you uploaded them\n"
      "\n"
      "The CSV files open in any spreadsheet. The JSON files carry the few\n"
      "things a spreadsheet cannot hold, such as the subtasks of a task, and\n"
      "are what an importer should read.\n"
      "\n"
      "Nothing here needs Quorvel to read it.\n";
  EXPECT_EQ(AccountExport::plan({}, {}, {}, {}, {}, {}).entries[0].bytes, expected);
}

TEST(AccountExportTest, PlansTasksNotesAndEventsInOrder) {
  auto work = list("L1", "Work");
  auto deletedList = list("L2", "Gone");
  deletedList->deletedAt = DateTime::utc(2025, 1, 1);
  // Shares its id with the task list `Work`. The expected rows show `Work notes` for the task as
  // well, so the name from the note lists wins when both have the id.
  auto sameIdNoteList = list("L1", "Work notes");
  auto ideas = list("N1", "Ideas");

  auto full = task("t1", "L1", "Write, \"plan\"");
  full->notes = "first\nsecond";
  full->dueDate = DateTime::utc(2025, 3, 8);
  full->completed = true;
  full->completedAt = DateTime::utc(2025, 3, 9, 12, 30);
  full->status = TaskStatus::done;
  full->importance = TaskImportance::critical;
  full->repeat = TaskRepeatInterval::custom;
  full->repeatEveryDays = 3;
  full->estimateMinutes = 45;
  full->assigneeEmail = "ana@example.com";
  full->blockedByTaskId = "t2";
  // The first tag has a name in the map passed to `plan`; the second has none and appears under
  // its id.
  full->tagIds = {"g1", "lost"};
  // The deleted subtask stands in the middle, so leaving it out must not disturb the order of the
  // other two.
  full->subtasks = {subtask("one", true), subtask("gone", false, true), subtask("two", false)};
  TaskAttachment attachment;
  attachment.fileName = "plan.pdf";
  // The path on the device is set but does not appear in the expected JSON, which gives only name,
  // size and type.
  attachment.filePath = "files/tasks/plan.pdf";
  attachment.fileSize = 2048;
  attachment.mimeType = "application/pdf";
  full->attachments = {attachment};
  auto deleted = task("t0", "L1", "deleted");
  deleted->deletedAt = DateTime::utc(2025, 2, 1);
  // Its list is deleted, so the CSV cell for the list is empty, while the JSON keeps the raw list
  // id. The text checks that characters outside ASCII are written as they are, without escapes.
  auto orphan = task("t2", "L2", "Café ☕");

  auto first = note("n1", "L1", "Plan");
  // Neither the list nor the title is usable here: the note lands in the folder `Notes` under its
  // own id.
  auto second = note("n2", "nowhere", "");
  auto deletedNote = note("n0", "N1", "deleted");
  deletedNote->deletedAt = DateTime::utc(2025, 2, 1);
  auto third = note("n3", "N1", "Plan");

  auto meeting = event("e1", "Standup");
  meeting->isAllDay = false;
  meeting->meetingUrl = "https://meet.example/x";
  meeting->participantEmails = {"a@x.io", "b@x.io"};
  meeting->summary = "daily";
  // Starts with an equals sign to show the difference between the formats: the CSV guards it with
  // an apostrophe, the JSON leaves it alone.
  meeting->description = "=notes";
  meeting->reminderMinutes = {10, 60};
  meeting->tagIds = {"g1"};
  auto deletedEvent = event("e0", "deleted");
  deletedEvent->deletedAt = DateTime::utc(2025, 2, 1);

  // The note lists come before the task lists in the arguments. Both have the same type, so
  // swapping them would compile and merely change the names.
  AccountExportPlan plan = AccountExport::plan(
      {meeting, deletedEvent}, {sameIdNoteList, ideas}, {first, deletedNote, second, third},
      {{"g1", "urgent"}}, {work, deletedList}, {full, deleted, orphan});

  EXPECT_EQ(plan.entries[1].bytes,
            "list,task,notes,due,completed,completed at,importance,status,assignee,repeat,"
            "estimate minutes,tags,subtasks\r\n"
            "Work notes,\"Write, \"\"plan\"\"\",\"first\nsecond\",2025-03-08T00:00:00.000Z,yes,"
            "2025-03-09T12:30:00.000Z,critical,done,ana@example.com,custom,45,urgent | lost,"
            "[x] one | [ ] two\r\n"
            ",Café ☕,,,no,,none,todo,,none,,,");
  // The second task shows how unset values are written: dates as empty strings, but numbers, the
  // assignee and the blocking task as null. The shape is meant for importers, so changing one for
  // the other is a change of format.
  EXPECT_EQ(plan.entries[2].bytes, R"([
  {
    "id": "t1",
    "listId": "L1",
    "text": "Write, \"plan\"",
    "notes": "first\nsecond",
    "dueDate": "2025-03-08T00:00:00.000Z",
    "completed": true,
    "completedAt": "2025-03-09T12:30:00.000Z",
    "status": "done",
    "importance": "critical",
    "repeat": "custom",
    "repeatEveryDays": 3,
    "estimateMinutes": 45,
    "assigneeEmail": "ana@example.com",
    "blockedByTaskId": "t2",
    "tags": [
      "urgent",
      "lost"
    ],
    "tagIds": [
      "g1",
      "lost"
    ],
    "createdAt": "2025-01-02T03:04:05.000Z",
    "subtasks": [
      {
        "text": "one",
        "completed": true
      },
      {
        "text": "two",
        "completed": false
      }
    ],
    "attachments": [
      {
        "fileName": "plan.pdf",
        "fileSize": 2048,
        "mimeType": "application/pdf"
      }
    ]
  },
  {
    "id": "t2",
    "listId": "L2",
    "text": "Café ☕",
    "notes": "",
    "dueDate": "",
    "completed": false,
    "completedAt": "",
    "status": "todo",
    "importance": "none",
    "repeat": "none",
    "repeatEveryDays": null,
    "estimateMinutes": null,
    "assigneeEmail": null,
    "blockedByTaskId": null,
    "tags": [],
    "tagIds": [],
    "createdAt": "2025-01-02T03:04:05.000Z",
    "subtasks": [],
    "attachments": []
  }
])");
  // The meeting link goes in the column called location, and participants are joined by blanks.
  // Reminders and tags have no column and are found only in the JSON below.
  EXPECT_EQ(plan.entries[3].bytes,
            "event,starts,ends,all day,location,participants,summary,description\r\n"
            "Standup,2025-03-07T09:00:00.000Z,2025-03-07T10:00:00.000Z,no,"
            "https://meet.example/x,a@x.io b@x.io,daily,'=notes");
  EXPECT_EQ(plan.entries[4].bytes, R"([
  {
    "id": "e1",
    "name": "Standup",
    "summary": "daily",
    "description": "=notes",
    "startAt": "2025-03-07T09:00:00.000Z",
    "endAt": "2025-03-07T10:00:00.000Z",
    "isAllDay": false,
    "meetingUrl": "https://meet.example/x",
    "participantEmails": [
      "a@x.io",
      "b@x.io"
    ],
    "reminderMinutes": [
      10,
      60
    ],
    "tags": [
      "urgent"
    ],
    "tagIds": [
      "g1"
    ]
  }
])");
  // Bodies are passed on as stored; turning them into Markdown is left to `noteFiles`.
  const std::vector<ExportNote> notes = {
      {"notes/Work notes/Plan.md", "Plan", first->contentJson},
      {"notes/Notes/n2.md", "", second->contentJson},
      {"notes/Ideas/Plan.md", "Plan", third->contentJson},
  };
  EXPECT_EQ(plan.notes, notes);
}

// Titles are cleaned first and made unique afterwards. The second `Plan` gets a number, `plan`
// differs in case and counts as another name, and a title of only dots becomes `untitled`, whereas
// dots with blanks between them are kept.
TEST(AccountExportTest, NotesOfOneListGetUniquePaths) {
  auto work = list("W", "Work");
  AccountExportPlan plan = AccountExport::plan(
      {}, {work},
      {note("a", "W", "Plan"), note("b", "W", "Plan"), note("c", "W", "  ...  "),
       note("d", "W", ". . ."), note("e", "W", "plan")},
      {}, {}, {});
  std::vector<std::string> paths;
  for (const ExportNote& exported : plan.notes) paths.push_back(exported.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"notes/Work/Plan.md", "notes/Work/Plan (2).md",
                                             "notes/Work/untitled.md", "notes/Work/. . ..md",
                                             "notes/Work/plan.md"}));
  ExportNote second = plan.notes[1];
  // The picture folder is named after the unique path and not the title, so two notes called
  // `Plan` cannot write into the same folder.
  second.contentJson = body({image("data", "data:image/gif;base64,R0lG")});
  NotePictureFiles files(std::set<std::string>{});
  auto entries = AccountExport::noteFiles(second, files);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].path, "notes/Work/Plan (2).assets/1.gif");
}

TEST(AccountExportTest, SafeSegments) {
  struct Case {
    std::string text;
    size_t limit;
    std::string segment;
  };
  // The 80th character is the blank. Cutting there leaves a blank at the end, which is trimmed as
  // well, so 79 letters remain.
  const std::string hundred = std::string(79, 'a') + " " + std::string(20, 'b');
  const std::string threeHundred(300, 'd');
  // Blanks at both ends go first, then forbidden and control characters become dashes, and runs of
  // blanks shrink to one: a tab at the start vanishes, but one between words turns into a dash.
  // The emoji would fill place 80 as a single character, yet it takes more than one unit and is
  // dropped whole rather than cut in half. The literal with control characters is split because a
  // hex escape would swallow a following `e` or `d`.
  const std::vector<Case> cases = {
      {"a/b\\c:d*e?f\"g<h>i|j", 80, "a-b-c-d-e-f-g-h-i-j"},
      {" \t many \u00a0  spaces\u2003 ", 80, "many spaces"},
      {"tab\tline\nreturn\r", 80, "tab-line-return"},
      {"bell\x07"
       "esc\x1b"
       "del\x7f"
       "unit\x1f",
       80, "bell-esc-del-unit-"},
      {"...", 80, "untitled"},
      {"  ..  ", 80, "untitled"},
      {". .", 80, ". ."},
      {"", 80, "untitled"},
      {"\u3000", 80, "untitled"},
      {hundred, 80, std::string(79, 'a')},
      {threeHundred, 255, std::string(255, 'd')},
      {std::string(79, 'e') + "😀", 80, std::string(79, 'e')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccountExport::safeSegment(c.text, c.limit), c.segment) << c.text;
  }
}

// The steps build on one another through `used`, so their order matters. The number goes before
// the extension of the last segment. A leading dot, as in `.profile`, starts no extension, and
// neither does a dot in a folder name. A name that already ends in a number is not counted up:
// `Plan (2).md` becomes `Plan (2) (2).md`.
TEST(AccountExportTest, UniquePaths) {
  std::set<std::string> used;
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"notes/Work/Plan.md", "notes/Work/Plan.md"},
      {"notes/Work/Plan.md", "notes/Work/Plan (2).md"},
      {"notes/Work/Plan.md", "notes/Work/Plan (3).md"},
      {"notes/Work/plan.md", "notes/Work/plan.md"},
      {"notes/Work/Plan (2).md", "notes/Work/Plan (2) (2).md"},
      {"documents/a/.profile", "documents/a/.profile"},
      {"documents/a/.profile", "documents/a/.profile (2)"},
      {"documents/a.b/c", "documents/a.b/c"},
      {"documents/a.b/c", "documents/a.b/c (2)"},
      {"documents/a/b.c.md", "documents/a/b.c.md"},
      {"documents/a/b.c.md", "documents/a/b.c (2).md"},
  };
  for (const auto& [path, unique] : steps) {
    EXPECT_EQ(AccountExport::uniquePath(path, used), unique) << path;
  }
  // The set records the path handed out, not just the one asked for; otherwise a later request for
  // that very name would clash.
  EXPECT_TRUE(used.contains("notes/Work/Plan (3).md"));
}

TEST(AccountExportTest, NotePicturesAreNumberedPerEmbed) {
  // Upper case, an extra parameter and blanks around the data must all be accepted. `aGk=` decodes
  // to "hi".
  const std::string png = "DATA:IMAGE/PNG;name=x.png;BASE64, aGk= ";
  // Ten pictures, each using up a number whether or not it can be exported, so the number in a
  // file name tells the picture's place in the note.
  const std::string body1 =
      body({image("file", "files/notes/Photo.JPEG"), image("url", "https://example.com/p.png"),
            image("data", png), image("data", "data:image/svg+xml;base64,PHN2Zz4="),
            image("file", "files/notes/raw"), image("file", "files/notes/gone.png"),
            image("data", "data:image/jpeg;base64,not base64!"),
            image("data", "data:image/webp;base64,"), image("file", "C:\\pics\\.hidden"),
            image("data", "data:image/jpeg;charset=a;base64,AQID")});
  // Stands for the files that can be read on the device. `gone.png` is left out on purpose, so
  // picture 6 ends up among the missing.
  const std::set<std::string> onDevice = {"files/notes/Photo.JPEG", "files/notes/raw",
                                          "C:\\pics\\.hidden"};
  NotePictureFiles files(onDevice);
  auto entries = AccountExport::noteFiles(ExportNote{"notes/Work/Plan.md", "Plan", body1}, files);

  // The Markdown file and the two data pictures that decode, 3 and 10. Pictures from files are not
  // read here and so do not add entries.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, "notes/Work/Plan.md");
  // Links are relative to the note's own folder. A picture without a file leaves a text mark in
  // its place, so the reader sees that something was there.
  EXPECT_EQ(entries[0].bytes,
            "# Plan\n\n"
            "![](Plan.assets/1.jpeg)\n"
            "*\\[image\\]*\n"
            "![](Plan.assets/3.png)\n"
            "*\\[image\\]*\n"
            "![](Plan.assets/5.img)\n"
            "*\\[image\\]*\n"
            "*\\[image\\]*\n"
            "*\\[image\\]*\n"
            "![](Plan.assets/9.img)\n"
            "![](Plan.assets/10.jpg)");
  EXPECT_EQ(entries[1], (ExportEntry{"notes/Work/Plan.assets/3.png", "hi"}));
  EXPECT_EQ(entries[2], (ExportEntry{"notes/Work/Plan.assets/10.jpg", "\x01\x02\x03"}));
  // Each pair is the path in the archive and the source on the device, left for the caller to
  // copy. The extension is put in lower case, and a source without one gets `.img`; `.hidden`
  // counts as having none.
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"notes/Work/Plan.assets/1.jpeg", "files/notes/Photo.JPEG"},
      {"notes/Work/Plan.assets/5.img", "files/notes/raw"},
      {"notes/Work/Plan.assets/9.img", "C:\\pics\\.hidden"}};
  EXPECT_EQ(files.pictures, pictures);
  // The web picture, number 2, is not listed, since it was never a file to be read from this
  // device. Only number 6 has an extension, taken from its file name; the data pictures that
  // failed have none.
  EXPECT_EQ(files.missing,
            (std::vector<std::string>{"notes/Work/Plan.assets/4", "notes/Work/Plan.assets/6.png",
                                      "notes/Work/Plan.assets/7", "notes/Work/Plan.assets/8"}));
}

// A body that is not JSON must not stop the export: the note shrinks to its heading and nothing is
// reported missing.
TEST(AccountExportTest, NoteWithUnreadableBodyGivesItsTitle) {
  NotePictureFiles files(std::set<std::string>{});
  auto entries = AccountExport::noteFiles(ExportNote{"notes/A/T.md", "T", "{not json"}, files);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, "# T");
  EXPECT_TRUE(files.missing.empty());
}

TEST(AccountExportTest, DocumentPaths) {
  // Has a title but no file name, and comes out under the title with `.bin` added. The second call
  // with the same set gets a number before that extension.
  DocumentItem scan;
  scan.title = "Scan";
  scan.listId = "D1";
  DocumentItem elsewhere;
  elsewhere.fileName = "a:b.pdf";
  // This list is not in the name map, so the file falls back to the folder `Documents`. The colon
  // in its name becomes a dash.
  elsewhere.listId = "archived";
  DocumentItem longName;
  // A file name is cut at 255 characters, a longer limit than the 80 tried in most of the segment
  // cases, and gets no `.bin` when it has no extension.
  longName.fileName = std::string(300, 'x');
  longName.listId = "D1";
  const ExportNameMap lists = {{"D1", "Papers"}};
  std::set<std::string> used;
  EXPECT_EQ(AccountExport::documentPath(scan, lists, used), "documents/Papers/Scan.bin");
  EXPECT_EQ(AccountExport::documentPath(scan, lists, used), "documents/Papers/Scan (2).bin");
  EXPECT_EQ(AccountExport::documentPath(elsewhere, lists, used), "documents/Documents/a-b.pdf");
  EXPECT_EQ(AccountExport::documentPath(longName, lists, used),
            "documents/Papers/" + std::string(255, 'x'));
}

// Paths keep the order they are given in, one per line, and the last also ends with a line break.
// The three escaped bytes are a dash in UTF-8.
TEST(AccountExportTest, MissingNoteListsPathsInOrder) {
  EXPECT_EQ(accountExportMissingNote({"notes/A/T.assets/2", "documents/Papers/Scan.bin"}),
            "These files could not be read from this device, so they are not in\n"
            "the archive. They are usually files that have not been downloaded\n"
            "here yet \xE2\x80\x94 open them once in the app and export again.\n"
            "\n"
            "notes/A/T.assets/2\n"
            "documents/Papers/Scan.bin\n");
}

}  // namespace
}  // namespace quorvel::testing::account_export_test
