#include "app/repositories/portability/task_import.h"

#include <array>
#include <charconv>
#include <map>

#include "app/common/json.h"
#include "app/common/natural_date/pattern.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel {
namespace {

using natural_date::Pattern;
using natural_date::PatternMatch;
using Row = std::vector<std::string>;

// Digits of a matched group; 0 for an unset one.
int64_t groupNumber(std::u16string_view subject, const PatternMatch& match, int group) {
  int64_t value = 0;
  for (char16_t unit : match.text(subject, group)) {
    if (unit >= u'0' && unit <= u'9') value = value * 10 + (unit - u'0');
  }
  return value;
}

std::optional<DateTime> localMidnight(int64_t year, int64_t month, int64_t day) {
  DateTimeFields fields;
  fields.year = static_cast<int>(year);
  fields.month = static_cast<int>(month);
  fields.day = static_cast<int>(day);
  return DateTime::tryFromFields(fields, false);
}

// Fields beyond their range carry into the next larger one, as another application's export may
// write them: "31 Feb 2023" is 3 March, "2024-03-01T24:00" the next day's midnight.
std::optional<DateTime> parseDate(std::string_view raw, bool dateOnly = false) {
  std::string_view text = trimUnicode(raw);
  if (text.empty()) return std::nullopt;
  std::u16string subject = toUtf16(text);
  static const Pattern iso(
      uR"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)",
      false);
  PatternMatch match;
  if (iso.search(subject, match)) {
    std::optional<DateTime> value = DateTime::tryParse(text);
    if (!value) return std::nullopt;
    if (!value->isUtc()) return value;
    DateTimeFields utc = value->fields();
    // A day exported as UTC midnight stays on its day in every time zone.
    if (dateOnly && utc.hour == 0 && utc.minute == 0 && utc.second == 0 && utc.millisecond == 0) {
      return localMidnight(utc.year, utc.month, utc.day);
    }
    return value->toLocal();
  }
  static const Pattern dayWordYear(uR"(^(\d{1,2})[ /.-](\w{3,})[ /.-](\d{4})$)", false);
  if (!dayWordYear.search(subject, match)) return std::nullopt;
  static constexpr std::array<std::u16string_view, 12> kMonths = {u"jan", u"feb", u"mar", u"apr",
                                                                  u"may", u"jun", u"jul", u"aug",
                                                                  u"sep", u"oct", u"nov", u"dec"};
  std::u16string prefix(match.text(subject, 2).substr(0, 3));
  for (char16_t& unit : prefix) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  for (size_t month = 0; month < kMonths.size(); ++month) {
    if (kMonths[month] != prefix) continue;
    int64_t year = groupNumber(subject, match, 3);
    int64_t day = groupNumber(subject, match, 1);
    return localMidnight(year, static_cast<int64_t>(month) + 1, day);
  }
  return std::nullopt;
}

bool isDone(std::string_view cell) {
  std::string value = toLowerCase(trimUnicode(cell));
  for (std::string_view word : {"completed", "complete", "done", "true", "yes", "1"}) {
    if (value == word) return true;
  }
  return false;
}

TaskImportance importanceFrom(std::string_view cell) {
  std::string value = toLowerCase(trimUnicode(cell));
  if (value == "4" || value == "high") return TaskImportance::critical;
  if (value == "3") return TaskImportance::high;
  if (value == "2" || value == "normal" || value == "medium") return TaskImportance::medium;
  if (value == "low") return TaskImportance::low;
  return TaskImportance::none;
}

std::optional<int64_t> integerFrom(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The position of the first header cell that is one of `names`, tried in order.
std::optional<size_t> column(const std::vector<std::string>& header,
                             std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    for (size_t at = 0; at < header.size(); ++at) {
      if (header[at] == name) return at;
    }
  }
  return std::nullopt;
}

std::string cell(const Row& row, std::optional<size_t> at) {
  if (!at || *at >= row.size()) return {};
  return std::string(trimUnicode(row[*at]));
}

void attachPending(std::vector<ImportedTask>& tasks, std::vector<std::string>& pending) {
  if (!pending.empty() && !tasks.empty()) tasks.back().subtasks = pending;
  pending.clear();
}

TaskImportResult readCsv(std::string_view text) {
  std::vector<Row> rows = TaskImport::parseCsv(text);
  if (rows.size() < 2) return {};
  std::vector<std::string> header;
  header.reserve(rows[0].size());
  for (const std::string& name : rows[0]) header.push_back(toLowerCase(trimUnicode(name)));

  const auto type = column(header, {"type"});
  const auto title = column(header, {"content", "subject", "title", "name", "task"});
  const auto notes = column(header, {"description", "body", "notes"});
  const auto due = column(header, {"date", "due date", "duedate", "due"});
  const auto done = column(header, {"status", "completed", "is completed"});
  const auto completedAt = column(header, {"completed date", "date completed", "completed at",
                                           "completed on", "completion date", "completed"});
  const auto importance = column(header, {"priority", "importance"});
  const auto list = column(header, {"project", "list", "folder", "list name"});
  const auto indent = column(header, {"indent"});
  if (!title) return {};

  TaskImportResult result;
  result.source = type                          ? TaskImportSource::todoist
                  : column(header, {"subject"}) ? TaskImportSource::microsoftToDo
                                                : TaskImportSource::genericCsv;
  std::vector<std::string> pending;
  for (size_t at = 1; at < rows.size(); ++at) {
    const Row& row = rows[at];
    std::string titleText = cell(row, title);
    if (titleText.empty()) continue;
    if (type) {
      std::string kind = toLowerCase(cell(row, type));
      if (kind == "note" || kind == "section") continue;
    }
    if (integerFrom(cell(row, indent)).value_or(1) > 1 && !result.tasks.empty()) {
      pending.push_back(std::move(titleText));
      continue;
    }
    attachPending(result.tasks, pending);
    ImportedTask task;
    task.title = std::move(titleText);
    task.completedAt = parseDate(cell(row, completedAt));
    task.completed = isDone(cell(row, done)) || task.completedAt.has_value();
    if (!task.completed) task.completedAt.reset();
    task.notes = cell(row, notes);
    task.dueDate = parseDate(cell(row, due), true);
    task.importance = importanceFrom(cell(row, importance));
    if (list) task.listName = cell(row, list);
    result.tasks.push_back(std::move(task));
  }
  attachPending(result.tasks, pending);
  return result;
}

const OrderedJson* findMember(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> jsonText(const OrderedJson* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) return std::string(trimUnicode(value->get_ref<const std::string&>()));
  if (value->is_number() || value->is_boolean()) return dumpJson(*value);
  return std::nullopt;
}

std::optional<std::string> dateText(const OrderedJson* value) {
  if (value != nullptr && value->is_object()) {
    if (auto dateTime = jsonText(findMember(*value, "dateTime"))) return dateTime;
    return jsonText(findMember(*value, "date"));
  }
  return jsonText(value);
}

std::optional<DateTime> parseDateText(const std::optional<std::string>& text,
                                      bool dateOnly = false) {
  return text ? parseDate(*text, dateOnly) : std::nullopt;
}

TaskImportResult readTakeout(std::string_view text) {
  std::optional<OrderedJson> root = tryParseJson(text);
  if (!root) return {};
  const OrderedJson* lists = root->is_object() ? findMember(*root, "items") : &*root;
  if (lists == nullptr || !lists->is_array()) return {};

  TaskImportResult result;
  result.source = TaskImportSource::googleTasks;
  for (const OrderedJson& taskList : *lists) {
    if (!taskList.is_object()) continue;
    std::optional<std::string> listName = jsonText(findMember(taskList, "title"));
    const OrderedJson* items = findMember(taskList, "items");
    if (items == nullptr || !items->is_array()) continue;

    // Subtasks name their parent by id, wherever they stand in the list.
    std::map<std::string, std::vector<std::string>, std::less<>> subtasksByParent;
    std::vector<const OrderedJson*> topLevel;
    for (const OrderedJson& item : *items) {
      if (!item.is_object()) continue;
      std::string title = jsonText(findMember(item, "title")).value_or("");
      if (title.empty()) continue;
      std::string parent = jsonText(findMember(item, "parent")).value_or("");
      if (parent.empty()) {
        topLevel.push_back(&item);
      } else {
        subtasksByParent[parent].push_back(std::move(title));
      }
    }
    for (const OrderedJson* item : topLevel) {
      ImportedTask task;
      task.completed = jsonText(findMember(*item, "status")) == "completed";
      task.title = jsonText(findMember(*item, "title")).value_or("");
      task.notes = jsonText(findMember(*item, "notes")).value_or("");
      task.dueDate = parseDateText(dateText(findMember(*item, "due")), true);
      if (task.completed) {
        task.completedAt = parseDateText(dateText(findMember(*item, "completed")));
        if (!task.completedAt) task.completedAt = parseDateText(dateText(findMember(*item, "updated")));
      }
      if (auto id = jsonText(findMember(*item, "id"))) {
        if (auto found = subtasksByParent.find(*id); found != subtasksByParent.end()) {
          task.subtasks = found->second;
        }
      }
      task.listName = listName;
      result.tasks.push_back(std::move(task));
    }
  }
  return result;
}

}  // namespace

TaskImportResult TaskImport::parse(std::string_view text) {
  std::string_view rest = trimUnicodeLeft(text);
  if (!rest.empty() && (rest[0] == '{' || rest[0] == '[')) return readTakeout(rest);
  return readCsv(text);
}

std::vector<Row> TaskImport::parseCsv(std::string_view text) {
  // Byte by byte: the characters that matter are ASCII, and no byte of a longer UTF-8 sequence is.
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool inQuotes = false;
  bool rowHasContent = false;
  for (size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (inQuotes) {
      if (c != '"') {
        field.push_back(c);
      } else if (at + 1 < text.size() && text[at + 1] == '"') {
        field.push_back('"');
        ++at;
      } else {
        inQuotes = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inQuotes = true;
        rowHasContent = true;
        break;
      case ',':
        row.push_back(std::move(field));
        field.clear();
        rowHasContent = true;
        break;
      case '\r':
        break;
      case '\n':
        if (rowHasContent) {
          row.push_back(std::move(field));
          rows.push_back(std::move(row));
        }
        field.clear();
        row.clear();
        rowHasContent = false;
        break;
      default:
        field.push_back(c);
        rowHasContent = true;
        break;
    }
  }
  if (rowHasContent) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quorvel
