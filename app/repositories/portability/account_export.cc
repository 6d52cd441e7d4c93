/*
 * Builds the contents of the export archive in memory: CSV and JSON of tasks and events, archive
 * paths of notes and documents, and the Markdown and pictures of a note. plan filters out deleted
 * records first, renders the task and event files at once and leaves each note as a path, title
 * and body, which noteFiles later turns into entries. Names are cleaned by safeSegment before
 * uniquePathCounting compares them, so two titles that clean to the same text still get separate
 * files. For that to hold for documents, a caller has to pass the same used-path set to
 * documentPath throughout one export.
 */
#include "app/repositories/portability/account_export.h"

#include <array>
#include <charconv>
#include <optional>

#include "app/common/json.h"
#include "app/common/note_body/note_images.h"
#include "app/common/note_export/note_file_stem.h"
#include "app/common/note_export/note_markdown.h"
#include "app/common/text/ascii_text.h"
#include "app/common/text/unicode_text.h"
#include "app/repositories/sync/sync_rows.h"

namespace quorvel {
namespace {

constexpr std::string_view kReadme =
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

constexpr std::string_view kMissingNote =
    "These files could not be read from this device, so they are not in\n"
    "the archive. They are usually files that have not been downloaded\n"
    "here yet \u2014 open them once in the app and export again.\n"
    "\n";

// Sets tags and subtasks apart within one CSV cell, where a comma would force the whole cell into
// quotes.
constexpr std::string_view kCellJoin = " | ";

std::string readme(const DateTime& now) {
  std::string text = "Quorvel export\nTaken on ";
  text += now.toIso8601String();
  text += "\n\n";
  text += kReadme;
  return text;
}

// An absent date becomes an empty string in the JSON as well as in the CSV, unlike the optional
// fields that go through orNull and come out as null.
std::string isoText(const std::optional<DateTime>& value) {
  return value ? value->toIso8601String() : std::string();
}

// The longest int64_t takes 20 characters with its sign, so 24 are enough and the error code needs
// no check. to_chars writes no terminating zero; the length comes from result.ptr.
std::string integerText(int64_t value) {
  std::array<char, 24> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// Spreadsheets run a cell that starts like a formula; the apostrophe keeps it text.
std::string csvField(std::string_view cell) {
  std::string out;
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                        cell[0] == '\t' || cell[0] == '\r')) {
    // The apostrophe goes in before the quoting below, so it ends up inside the quotes: =1,2
    // becomes "'=1,2".
    out.push_back('\'');
  }
  out += cell;
  // A cell without quotes, commas or line breaks goes out bare. In the others each inner quote is
  // doubled, so say "hi" becomes "say ""hi""".
  if (out.find_first_of("\",\r\n") == std::string::npos) return out;
  std::string quoted = "\"";
  for (char c : out) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string csvRow(const std::vector<std::string>& cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row.push_back(',');
    row += csvField(cells[i]);
  }
  return row;
}

// Line breaks stand between rows and not after the last one, so a table without records is just
// its header line.
std::string csvText(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += rows[i];
  }
  return text;
}

// The fallback is for an id that is not in the map; a name that is present but empty is returned
// empty.
std::string nameOr(const ExportNameMap& names, const std::string& id, std::string_view fallback) {
  auto found = names.find(id);
  return found != names.end() ? found->second : std::string(fallback);
}

// A tag id without a name stands in for itself, so the result has the length and order of tagIds.
std::vector<std::string> tagNamesOf(const std::vector<std::string>& tagIds,
                                    const ExportNameMap& tagNames) {
  std::vector<std::string> names;
  names.reserve(tagIds.size());
  for (const std::string& id : tagIds) names.push_back(nameOr(tagNames, id, id));
  return names;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// A default-built JSON value is null, so an absent value keeps its key in the record and reads as
// null.
template <typename T>
OrderedJson orNull(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson();
}

// Starting from array() makes an empty list come out as [] and not as null.
OrderedJson texts(const std::vector<std::string>& values) {
  OrderedJson array = OrderedJson::array();
  for (const std::string& value : values) array.push_back(value);
  return array;
}

// An object with room for `keys` members: adding them one by one would reallocate its storage
// at every power of two, most of the cost of thousands of records.
OrderedJson objectWithRoom(size_t keys) {
  OrderedJson json = OrderedJson::object();
  json.get_ref<OrderedJson::object_t&>().reserve(keys);
  return json;
}

OrderedJson taskJson(const TaskItem& task, const ExportNameMap& tagNames) {
  // 19 is the number of keys set below. Adding a key without raising it still works, but brings
  // back the reallocation that the reserve avoids.
  OrderedJson json = objectWithRoom(19);
  json["id"] = task.id;
  json["listId"] = task.listId;
  json["text"] = task.text;
  json["notes"] = task.notes;
  json["dueDate"] = isoText(task.dueDate);
  json["completed"] = task.completed;
  json["completedAt"] = isoText(task.completedAt);
  json["status"] = taskStatusName(task.status);
  json["importance"] = taskImportanceSyncName(task.importance);
  json["repeat"] = taskRepeatSyncName(task.repeat);
  json["repeatEveryDays"] = orNull(task.repeatEveryDays);
  json["estimateMinutes"] = orNull(task.estimateMinutes);
  json["assigneeEmail"] = orNull(task.assigneeEmail);
  json["blockedByTaskId"] = orNull(task.blockedByTaskId);
  // Both arrays have the same order, so tags[i] is the name of tagIds[i]. The ids keep two tags of
  // the same name apart.
  json["tags"] = texts(tagNamesOf(task.tagIds, tagNames));
  json["tagIds"] = texts(task.tagIds);
  json["createdAt"] = task.createdAt.toIso8601String();
  OrderedJson subtasks = OrderedJson::array();
  for (const TaskSubtask& subtask : task.subtasks) {
    // A live task can still hold subtasks with a deletion mark, which live() does not look at.
    // tasksCsv makes the same check, and the two have to agree.
    if (subtask.deletedAt) continue;
    subtasks.push_back(OrderedJson{{"text", subtask.text}, {"completed", subtask.completed}});
  }
  json["subtasks"] = std::move(subtasks);
  OrderedJson attachments = OrderedJson::array();
  for (const TaskAttachment& attachment : task.attachments) {
    // Attachments are described by name, size and type; their bytes are not part of the record.
    attachments.push_back(OrderedJson{{"fileName", attachment.fileName},
                                      {"fileSize", attachment.fileSize},
                                      {"mimeType", attachment.mimeType}});
  }
  json["attachments"] = std::move(attachments);
  return json;
}

OrderedJson eventJson(const EventItem& event, const ExportNameMap& tagNames) {
  // As in taskJson, the number of keys set below.
  OrderedJson json = objectWithRoom(12);
  json["id"] = event.id;
  json["name"] = event.name;
  json["summary"] = event.summary;
  json["description"] = event.description;
  json["startAt"] = event.startAt.toIso8601String();
  json["endAt"] = event.endAt.toIso8601String();
  json["isAllDay"] = event.isAllDay;
  json["meetingUrl"] = event.meetingUrl;
  json["participantEmails"] = texts(event.participantEmails);
  OrderedJson reminders = OrderedJson::array();
  for (int64_t minutes : event.reminderMinutes) reminders.push_back(minutes);
  json["reminderMinutes"] = std::move(reminders);
  json["tags"] = texts(tagNamesOf(event.tagIds, tagNames));
  json["tagIds"] = texts(event.tagIds);
  return json;
}

// Each record is dereferenced without a check, so the list has to come through live() first. No
// records give an empty array.
template <typename Records, typename Write>
std::string jsonArray(const Records& records, Write write) {
  OrderedJson array = OrderedJson::array();
  array.get_ref<OrderedJson::array_t&>().reserve(records.size());
  for (const auto& record : records) array.push_back(write(*record));
  return dumpJson(array, 2);
}

// Null pointers are dropped along with deleted records, which lets the writers dereference what is
// left. The pointers are copied, not the records, and their order stays.
template <typename T>
std::vector<std::shared_ptr<const T>> live(const std::vector<std::shared_ptr<const T>>& records) {
  std::vector<std::shared_ptr<const T>> kept;
  kept.reserve(records.size());
  for (const auto& record : records) {
    if (record && !record->deletedAt) kept.push_back(record);
  }
  return kept;
}

bool isAsciiLetterOrDigit(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }

// Only `text` is lowered, so `prefix` has to be given in lower case: "DATA:Image/png" matches
// "data:image/".
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// base64 is a view into the source string it was read from and must not outlive it.
struct DataPicture {
  std::string subtype;  // lower-cased
  std::string_view base64;
};

// "data:image/<subtype>(;<parameter>)*;base64,<payload>", letter case ignored.
std::optional<DataPicture> readDataPicture(std::string_view source) {
  constexpr std::string_view kStart = "data:image/";
  constexpr std::string_view kMarker = ";base64";
  if (!startsWithIgnoringCase(source, kStart)) return std::nullopt;
  size_t at = kStart.size();
  std::string subtype;
  while (at < source.size() && (isAsciiLetterOrDigit(source[at]) || source[at] == '.' ||
                                source[at] == '+' || source[at] == '-')) {
    subtype.push_back(asciiLower(source[at]));
    ++at;
  }
  // A semicolon has to follow the subtype directly, so "data:image/png,AAAA", which does not claim
  // to be base64, is refused here.
  if (subtype.empty() || at >= source.size() || source[at] != ';') return std::nullopt;
  // Neither the subtype nor a parameter may hold a comma: the first one ends the prefix.
  size_t comma = source.find(',', at);
  // The marker has to end right at the comma. In "data:image/png;base64,AAAA" the semicolon is at
  // 14 and the comma at 21, a distance of 7, just the length of ";base64". The length test comes
  // first so that the substring cannot start inside the subtype.
  if (comma == std::string_view::npos || comma - at < kMarker.size() ||
      !startsWithIgnoringCase(source.substr(comma - kMarker.size()), kMarker)) {
    return std::nullopt;
  }
  return DataPicture{std::move(subtype), source.substr(comma + 1)};
}

// Compares exactly, relying on the subtype being lower-cased already. A subtype outside the table,
// such as "svg+xml", gives none, and noteFiles then lists the picture as missing.
std::optional<std::string_view> dataPictureExtension(std::string_view subtype) {
  static constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
      {"png", "png"},   {"jpeg", "jpg"},  {"jpg", "jpg"}, {"pjpeg", "jpg"},
      {"gif", "gif"},   {"webp", "webp"}, {"bmp", "bmp"}, {"heic", "heic"},
      {"heif", "heif"}, {"avif", "avif"}, {"tiff", "tif"}};
  for (const auto& [name, extension] : kExtensions) {
    if (name == subtype) return extension;
  }
  return std::nullopt;
}

// The lower-cased extension of a device path when it is 1 to 8 letters or digits, else "img".
std::string fileExtension(std::string_view source) {
  size_t segmentStart = source.find_last_of("/\\");
  segmentStart = segmentStart == std::string_view::npos ? 0 : segmentStart + 1;
  std::string_view segment = source.substr(segmentStart);
  size_t dot = segment.rfind('.');
  // A leading dot alone is no extension: "pics/.hidden" gives "img", while "pics/a.tar.GZ" gives
  // "gz".
  if (dot == std::string_view::npos || dot == 0) return "img";
  std::string extension = toLowerCase(segment.substr(dot + 1));
  if (extension.empty() || extension.size() > 8) return "img";
  // Checked after lowering, so upper-case letters need no range of their own. Any byte outside a-z
  // and 0-9 rejects the whole extension and not just that byte.
  for (char c : extension) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "img";
  }
  return extension;
}

ExportEntry textEntry(std::string path, std::string text) {
  return ExportEntry{std::move(path), std::move(text)};
}

// uniquePath, trying counters from `counter` on and leaving it at the one taken. The set only
// grows, so a caller that keeps the counter per path skips the counters it tried before: an
// export of hundreds of notes of one title in one list stays linear.
std::string uniquePathCounting(const std::string& path, std::set<std::string>& used,
                               int64_t& counter) {
  // The insert tests and reserves the path in one step, so a returned path is already in the set.
  if (used.insert(path).second) return path;
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A leading dot (".profile") starts a name, not an extension.
  bool hasExtension = dot != std::string::npos && dot > nameStart;
  const std::string base = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  // With a counter starting at 2, the second "a.md" becomes "a (2).md" and leaves the counter at
  // 2. The third finds 2 taken, moves on and becomes "a (3).md". A number already used by a file
  // really titled "a (2)" is skipped the same way.
  for (;; ++counter) {
    std::string candidate = base + " (" + integerText(counter) + ")" + extension;
    if (used.insert(candidate).second) return candidate;
  }
}

}  // namespace

AccountExportPlan AccountExport::plan(const Events& events, const Lists& noteLists,
                                      const Notes& notes, const ExportNameMap& tagNames,
                                      const Lists& taskLists, const Tasks& tasks) {
  // Everything below works on the filtered lists; tasksCsv, eventsCsv and jsonArray dereference
  // their records unchecked.
  Tasks keptTasks = live(tasks);
  Notes keptNotes = live(notes);
  Events keptEvents = live(events);

  // A note list with a task list's id wins: it comes later.
  ExportNameMap listNames;
  for (const Lists* lists : {&taskLists, &noteLists}) {
    for (const auto& list : *lists) {
      // Deleted lists give no name. A live note of such a list goes into the folder "Notes", and a
      // live task gets an empty list cell.
      if (list && !list->deletedAt) listNames[list->id] = list->name;
    }
  }

  AccountExportPlan result;
  result.entries.reserve(5);
  result.entries.push_back(textEntry("README.txt", readme(DateTime::now())));
  result.entries.push_back(textEntry("tasks.csv", tasksCsv(keptTasks, listNames, tagNames)));
  result.entries.push_back(textEntry("tasks.json", jsonArray(keptTasks, [&](const TaskItem& task) {
                                       return taskJson(task, tagNames);
                                     })));
  result.entries.push_back(textEntry("events.csv", eventsCsv(keptEvents)));
  result.entries.push_back(textEntry(
      "events.json",
      jsonArray(keptEvents, [&](const EventItem& event) { return eventJson(event, tagNames); })));

  std::set<std::string> usedPaths;
  // Keyed by the path before numbering, so each wanted path has a counter of its own.
  std::map<std::string, int64_t> counters;
  result.notes.reserve(keptNotes.size());
  for (const auto& note : keptNotes) {
    // Both parts are cleaned separately, so a slash in a title cannot add a folder level. A note
    // without a title is named by its id.
    std::string path = "notes/" + safeSegment(nameOr(listNames, note->listId, "Notes")) + "/" +
                       safeSegment(note->title.empty() ? note->id : note->title) + ".md";
    // try_emplace leaves a counter from an earlier note as it is. A new one starts at 2 because
    // the file without a number counts as the first.
    int64_t& counter = counters.try_emplace(path, 2).first->second;
    // The body is carried along unrendered. Turning it into Markdown is left to noteFiles, which
    // handles one note at a time.
    result.notes.push_back(
        ExportNote{uniquePathCounting(path, usedPaths, counter), note->title, note->contentJson});
  }
  return result;
}

// Expects records without null pointers, as live() returns them. The cells of a row are matched to
// the header by position alone, so a new column has to be added at the same place in both.
std::string AccountExport::tasksCsv(const Tasks& tasks, const ExportNameMap& listNames,
                                    const ExportNameMap& tagNames) {
  std::vector<std::string> rows;
  rows.reserve(tasks.size() + 1);
  rows.push_back(csvRow({"list", "task", "notes", "due", "completed", "completed at", "importance",
                         "status", "assignee", "repeat", "estimate minutes", "tags", "subtasks"}));
  for (const auto& task : tasks) {
    std::vector<std::string> subtasks;
    for (const TaskSubtask& subtask : task->subtasks) {
      if (subtask.deletedAt) continue;
      // An open "milk" and a finished "eggs" give the cell "[ ] milk | [x] eggs".
      subtasks.push_back((subtask.completed ? "[x] " : "[ ] ") + subtask.text);
    }
    rows.push_back(csvRow({
        nameOr(listNames, task->listId, ""),
        task->text,
        task->notes,
        isoText(task->dueDate),
        task->completed ? "yes" : "no",
        isoText(task->completedAt),
        std::string(taskImportanceSyncName(task->importance)),
        std::string(taskStatusName(task->status)),
        task->assigneeEmail.value_or(""),
        std::string(taskRepeatSyncName(task->repeat)),
        task->estimateMinutes ? integerText(*task->estimateMinutes) : "",
        joined(tagNamesOf(task->tagIds, tagNames), kCellJoin),
        joined(subtasks, kCellJoin),
    }));
  }
  return csvText(rows);
}

// Like tasksCsv, needs records without null pointers and cells in the order of the header. The
// "location" column is filled from meetingUrl, and participants are set apart by a space.
std::string AccountExport::eventsCsv(const Events& events) {
  std::vector<std::string> rows;
  rows.reserve(events.size() + 1);
  rows.push_back(csvRow({"event", "starts", "ends", "all day", "location", "participants",
                         "summary", "description"}));
  for (const auto& event : events) {
    rows.push_back(csvRow({
        event->name,
        event->startAt.toIso8601String(),
        event->endAt.toIso8601String(),
        event->isAllDay ? "yes" : "no",
        event->meetingUrl,
        joined(event->participantEmails, " "),
        event->summary,
        event->description,
    }));
  }
  return csvText(rows);
}

std::string AccountExport::safeSegment(std::string_view text, size_t maxLength) {
  // Control characters as well: a zip reader would put them into file names.
  std::string segment = fileNameSegment(text, maxLength, /*controlsToo=*/true);
  // Also true of an empty segment, as nothing is found there either. "." and ".." have to go
  // because a path would read them as folders.
  if (segment.find_first_not_of('.') == std::string::npos) return "untitled";
  return segment;
}

// Each call counts from 2 again, so the hundredth file of one name tries the 99 paths before it.
// plan avoids this by keeping its counters.
std::string AccountExport::uniquePath(const std::string& path, std::set<std::string>& used) {
  int64_t counter = 2;
  return uniquePathCounting(path, used, counter);
}

std::vector<ExportEntry> AccountExport::noteFiles(const ExportNote& note, NotePictureFiles& files) {
  std::string_view stem = note.path;
  if (stem.ends_with(".md")) stem.remove_suffix(3);
  // "notes/Home/Trip.md" gives the folder "notes/Home/Trip.assets". Note paths are unique within
  // an export, so picture numbers can start at 1 in every note.
  const std::string assets = std::string(stem) + ".assets";
  // Links use just "Trip.assets", since the Markdown file lies beside that folder. Without a slash
  // rfind gives npos, and adding 1 wraps to 0, which keeps the whole text.
  const std::string assetsName = assets.substr(assets.rfind('/') + 1);

  std::vector<ExportEntry> pictures;
  int64_t counter = 0;
  // Called back while the Markdown is written. It returns the link relative to the note, or none
  // when no picture file will be there, and collects the pictures on the side.
  auto imageLink = [&](const OrderedJson& embed) -> std::optional<std::string> {
    // Counted before any check, so a number tells the position among the calls and a left-out
    // picture leaves a gap: with the second of three missing, the files are 1 and 3.
    const std::string n = integerText(++counter);
    auto source = embed.find("source");
    if (source == embed.end() || !source->is_string() ||
        source->get_ref<const std::string&>().empty()) {
      return std::nullopt;
    }
    const std::string& sourceText = source->get_ref<const std::string&>();
    auto sourceType = embed.find("source_type");
    std::string_view type = sourceType != embed.end() && sourceType->is_string()
                                ? std::string_view(sourceType->get_ref<const std::string&>())
                                : std::string_view();
    if (type == "data") {
      std::optional<DataPicture> data = readDataPicture(sourceText);
      // Each step runs only if the one before gave a value, so a payload of an unlisted type is
      // never decoded.
      std::optional<std::string_view> extension =
          data ? dataPictureExtension(data->subtype) : std::nullopt;
      std::optional<ImageBytes> bytes =
          extension ? decodeBase64(trimUnicode(data->base64)) : std::nullopt;
      if (!bytes || bytes->empty()) {
        // Listed without an extension, because the type may be the very thing that could not be
        // read.
        files.missing.push_back(assets + "/" + n);
        return std::nullopt;
      }
      std::string name = n + "." + std::string(*extension);
      pictures.push_back(
          ExportEntry{assets + "/" + name, std::string(bytes->begin(), bytes->end())});
      return assetsName + "/" + name;
    }
    if (type == "file") {
      std::string name = n + "." + fileExtension(sourceText);
      if (!files.onDevice.contains(sourceText)) {
        files.missing.push_back(assets + "/" + name);
        return std::nullopt;
      }
      // Records the place and the source; the file itself is not read here.
      files.pictures.emplace_back(assets + "/" + name, sourceText);
      return assetsName + "/" + name;
    }
    // Any other source type has used up its number but is neither linked nor listed as missing.
    return std::nullopt;
  };

  // Has to run before the entries are put together, as `pictures` is filled by the callback during
  // this call.
  std::string markdown = markdownFromNoteContentJson(note.contentJson, note.title, imageLink);
  std::vector<ExportEntry> entries;
  entries.reserve(pictures.size() + 1);
  entries.push_back(textEntry(note.path, std::move(markdown)));
  for (ExportEntry& picture : pictures) entries.push_back(std::move(picture));
  return entries;
}

std::string AccountExport::documentPath(const DocumentItem& document,
                                        const ExportNameMap& listNames,
                                        std::set<std::string>& used) {
  // A document without a file name is named after its title, with ".bin" because its type is not
  // known here.
  std::string name = document.fileName.empty() ? document.title + ".bin" : document.fileName;
  std::string path =
      "documents/" +
      safeSegment(nameOr(listNames, document.listId, "Documents"), kDocumentSegmentLength) + "/" +
      safeSegment(name, kDocumentSegmentLength);
  return uniquePath(path, used);
}

// An empty list still gives the introduction, so whether the file is wanted at all is for the
// caller to decide.
std::string accountExportMissingNote(const std::vector<std::string>& missingPaths) {
  std::string text(kMissingNote);
  for (const std::string& path : missingPaths) {
    text += path;
    text.push_back('\n');
  }
  return text;
}

}  // namespace quorvel
