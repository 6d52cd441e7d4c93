#include "app/repositories/portability/task_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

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

// Splits CSV text given in pieces into fields, one byte at a time: the characters that matter are
// ASCII, and no byte of a longer UTF-8 sequence is. Each field goes to `onField` with its column
// as it ends (it may be moved from), and `onRowEnd` follows the last field of a row. Nothing of a
// row is kept here but the field being read.
class CsvSplitter {
 public:
  CsvSplitter(std::function<void(size_t column, std::string& field)> onField,
              std::function<void()> onRowEnd)
      : onField_(std::move(onField)), onRowEnd_(std::move(onRowEnd)) {}

  void feed(std::string_view text) {
    size_t at = 0;
    if (quoteAtEnd_ && !text.empty()) {
      // The quote that ended the last piece: doubled, or the end of the quoted part.
      quoteAtEnd_ = false;
      if (text[0] == '"') {
        field_.push_back('"');
        at = 1;
      } else {
        inQuotes_ = false;
      }
    }
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (inQuotes_) {
        if (c != '"') {
          // A run of quoted text at once.
          const size_t quote = text.find('"', at);
          const size_t stop = quote == std::string_view::npos ? text.size() : quote;
          field_.append(text.data() + at, stop - at);
          at = stop - 1;
        } else if (at + 1 == text.size()) {
          quoteAtEnd_ = true;
        } else if (text[at + 1] == '"') {
          field_.push_back('"');
          ++at;
        } else {
          inQuotes_ = false;
        }
        continue;
      }
      switch (c) {
        case '"':
          inQuotes_ = true;
          rowHasContent_ = true;
          break;
        case ',':
          endField();
          rowHasContent_ = true;
          break;
        case '\r':
          break;
        case '\n':
          endRow();
          break;
        default:
          field_.push_back(c);
          rowHasContent_ = true;
          break;
      }
    }
  }

  void finish() {
    quoteAtEnd_ = false;
    inQuotes_ = false;
    if (rowHasContent_) endRow();
  }

 private:
  void endField() {
    onField_(column_++, field_);
    field_.clear();
  }

  void endRow() {
    if (rowHasContent_) {
      endField();
      onRowEnd_();
    }
    field_.clear();
    column_ = 0;
    rowHasContent_ = false;
  }

  std::function<void(size_t, std::string&)> onField_;
  std::function<void()> onRowEnd_;
  std::string field_;
  size_t column_ = 0;
  bool inQuotes_ = false;
  bool quoteAtEnd_ = false;
  bool rowHasContent_ = false;
};

// The tasks of a CSV file, one field at a time: the header first, then a task (or a subtask of the
// last task) per row. Only the cells of the columns it reads are kept, and only until the row ends.
class CsvTaskReader {
 public:
  void field(size_t column, std::string& text) {
    if (rows_ == 0) {
      headerCell(column, text);
      return;
    }
    for (Kept& kept : kept_) {
      if (kept.column == column) kept.text = std::move(text);
    }
  }

  void rowEnd() {
    if (++rows_ == 1) {
      endHeader();
      return;
    }
    readRow();
    for (Kept& kept : kept_) kept.text.clear();
  }

  TaskImportResult finish() {
    if (rows_ < 2 || !found_[kTitle]) return {};
    return std::move(result_);
  }

 private:
  enum Role {
    kType,
    kTitle,
    kNotes,
    kDue,
    kDone,
    kCompletedAt,
    kImportance,
    kList,
    kIndent,
    kRoles
  };
  struct Found {
    size_t column = 0;
    size_t preference = 0;
  };
  struct Kept {
    size_t column;
    std::string text;
  };

  // Each role's column names, in order of preference.
  static const std::vector<std::string_view>& namesOf(size_t role) {
    static const std::array<std::vector<std::string_view>, kRoles> names = {{
        {"type"},
        {"content", "subject", "title", "name", "task"},
        {"description", "body", "notes"},
        {"date", "due date", "duedate", "due"},
        {"status", "completed", "is completed"},
        {"completed date", "date completed", "completed at", "completed on", "completion date",
         "completed"},
        {"priority", "importance"},
        {"project", "list", "folder", "list name"},
        {"indent"},
    }};
    return names[role];
  }

  // The first column of the most preferred name wins.
  void headerCell(size_t column, const std::string& text) {
    const std::string name = toLowerCase(trimUnicode(text));
    if (name == "subject") headerHasSubject_ = true;
    for (size_t role = 0; role < kRoles; ++role) {
      size_t preference = 0;
      for (std::string_view candidate : namesOf(role)) {
        if (candidate == name && (!found_[role] || preference < found_[role]->preference)) {
          found_[role] = Found{column, preference};
        }
        ++preference;
      }
    }
  }

  void endHeader() {
    for (const auto& found : found_) {
      if (!found ||
          std::ranges::any_of(kept_, [&](const Kept& k) { return k.column == found->column; })) {
        continue;
      }
      kept_.push_back({found->column, {}});
    }
    result_.source = found_[kType]       ? TaskImportSource::todoist
                     : headerHasSubject_ ? TaskImportSource::microsoftToDo
                                         : TaskImportSource::genericCsv;
  }

  std::string_view cell(Role role) const {
    if (!found_[role]) return {};
    for (const Kept& kept : kept_) {
      if (kept.column == found_[role]->column) return trimUnicode(kept.text);
    }
    return {};
  }

  void readRow() {
    if (!found_[kTitle]) return;
    const std::string_view title = cell(kTitle);
    if (title.empty()) return;
    if (found_[kType]) {
      const std::string kind = toLowerCase(cell(kType));
      if (kind == "note" || kind == "section") return;
    }
    ImportedTasks& tasks = result_.tasks;
    if (integerFrom(cell(kIndent)).value_or(1) > 1 && !tasks.empty()) {
      tasks.addSubtask(tasks.size() - 1, title);
      return;
    }
    task_.title.assign(title);
    task_.completedAt = parseDate(cell(kCompletedAt));
    task_.completed = isDone(cell(kDone)) || task_.completedAt.has_value();
    if (!task_.completed) task_.completedAt.reset();
    task_.notes.assign(cell(kNotes));
    task_.dueDate = parseDate(cell(kDue), true);
    task_.importance = importanceFrom(cell(kImportance));
    task_.listName.reset();
    if (found_[kList]) task_.listName.emplace(cell(kList));
    tasks.push_back(task_);
  }

  size_t rows_ = 0;
  std::array<std::optional<Found>, kRoles> found_;
  bool headerHasSubject_ = false;
  std::vector<Kept> kept_;
  ImportedTask task_;
  TaskImportResult result_;
};

TaskImportResult readCsv(const std::function<std::string_view()>& next) {
  CsvTaskReader reader;
  CsvSplitter splitter(
      [&reader](size_t column, std::string& field) { reader.field(column, field); },
      [&reader] { reader.rowEnd(); });
  for (std::string_view piece = next(); !piece.empty(); piece = next()) splitter.feed(piece);
  splitter.finish();
  return reader.finish();
}

// `_text` of a JSON value: a string trimmed, a number or a flag in its JSON form, else none.
std::optional<std::string> scalarText(const OrderedJson& value) {
  if (value.is_string()) return std::string(trimUnicode(value.get_ref<const std::string&>()));
  if (value.is_number() || value.is_boolean()) return dumpJson(value);
  return std::nullopt;
}

// Reads a task takeout as the parser goes, keeping only what becomes tasks: a file of any size is
// never held as a tree. A repeated member counts with its last value, as in a tree. Nesting
// deeper than JSON values may anywhere else fails the read.
class TakeoutReader {
 public:
  using Json = OrderedJson;

  bool null() { return scalar(Json()); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return scalar(Json(value));
  }
  bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return scalar(Json()); }

  bool key(Json::string_t& name) {
    frames_.back().key = std::move(name);
    return true;
  }

  bool start_object(std::size_t) { return enter(true); }
  bool start_array(std::size_t) { return enter(false); }

  bool end_object() {
    const Role role = frames_.back().role;
    frames_.pop_back();
    if (role == Role::list) endList();
    if (role == Role::item) endItem();
    if (role == Role::date) {
      setItemMember(frames_.back().key, date_.dateTime ? date_.dateTime : date_.date);
    }
    return true;
  }

  bool end_array() {
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  TaskImportResult finish() {
    if (!hasLists_) return {};
    result_.source = TaskImportSource::googleTasks;
    return std::move(result_);
  }

 private:
  enum class Role { ignored, rootObject, lists, list, listItems, item, date };
  struct Frame {
    Role role;
    std::string key;
  };
  struct Item {
    std::optional<std::string> id, title, parent, status, notes, due, completed, updated;
  };
  struct DateMembers {
    std::optional<std::string> dateTime, date;
  };
  struct List {
    std::optional<std::string> title;
    bool hasItems = false;
    // Where the list's tasks begin in the result, and the slot of their list name.
    ImportedTasks::Mark start;
    std::optional<size_t> slot;
    // The ids of its tasks in order (each after 1, or 0 for none), and its subtasks (parent id,
    // title) in item order.
    ImportPages ids;
    ImportPages subtasks;
  };

  static bool isDateMember(std::string_view name) {
    return name == "due" || name == "completed" || name == "updated";
  }

  // An object or a list begins: what it stands for follows from where it stands.
  bool enter(bool object) {
    if (frames_.size() >= kMaxJsonDepth) return false;
    Role role = Role::ignored;
    if (frames_.empty()) {
      role = object ? Role::rootObject : Role::lists;
      hasLists_ = !object;
    } else {
      const Frame& parent = frames_.back();
      if (object && parent.role == Role::lists) {
        role = Role::list;
        beginList();
      } else if (object && parent.role == Role::listItems) {
        role = Role::item;
        item_ = Item{};
      } else if (!object && parent.key == "items" &&
                 (parent.role == Role::rootObject || parent.role == Role::list)) {
        // A repeated member replaces the earlier one.
        if (parent.role == Role::rootObject) {
          result_.tasks.truncate({});
          role = Role::lists;
          hasLists_ = true;
        } else {
          restartListItems();
          role = Role::listItems;
          list_.hasItems = true;
        }
      } else {
        // Where a text was wanted, an object or a list reads as none.
        scalar(Json());
        if (object && parent.role == Role::item && isDateMember(parent.key)) {
          role = Role::date;
          date_ = DateMembers{};
        }
      }
    }
    frames_.push_back({role, {}});
    return true;
  }

  bool scalar(Json value) {
    if (frames_.empty()) return true;
    Frame& frame = frames_.back();
    switch (frame.role) {
      case Role::item:
        setItemMember(frame.key, scalarText(value));
        break;
      case Role::date:
        if (frame.key == "dateTime") date_.dateTime = scalarText(value);
        if (frame.key == "date") date_.date = scalarText(value);
        break;
      case Role::list:
        if (frame.key == "title") list_.title = scalarText(value);
        memberNotAList(frame);
        break;
      case Role::rootObject:
        memberNotAList(frame);
        break;
      default:
        break;
    }
    return true;
  }

  // A member "items" that turns out not to be a list.
  void memberNotAList(const Frame& frame) {
    if (frame.key != "items") return;
    if (frame.role == Role::rootObject) {
      result_.tasks.truncate({});
      hasLists_ = false;
    } else if (frame.role == Role::list) {
      restartListItems();
      list_.hasItems = false;
    }
  }

  void setItemMember(std::string_view name, std::optional<std::string> text) {
    if (name == "id") item_.id = std::move(text);
    if (name == "title") item_.title = std::move(text);
    if (name == "parent") item_.parent = std::move(text);
    if (name == "status") item_.status = std::move(text);
    if (name == "notes") item_.notes = std::move(text);
    if (name == "due") item_.due = std::move(text);
    if (name == "completed") item_.completed = std::move(text);
    if (name == "updated") item_.updated = std::move(text);
  }

  void beginList() {
    list_ = List{};
    list_.start = result_.tasks.mark();
  }

  void restartListItems() {
    result_.tasks.truncate(list_.start);
    list_.slot.reset();
    list_.ids = ImportPages{};
    list_.subtasks = ImportPages{};
  }

  void endItem() {
    std::string title = item_.title.value_or("");
    if (title.empty()) return;
    const std::string parent = item_.parent.value_or("");
    if (!parent.empty()) {
      // Subtasks name their parent by id, wherever they stand in the list.
      list_.subtasks.appendText(parent);
      list_.subtasks.appendText(title);
      return;
    }
    task_.completed = item_.status == "completed";
    task_.title = std::move(title);
    task_.notes = item_.notes.value_or("");
    task_.dueDate = parseDateText(item_.due, true);
    task_.completedAt.reset();
    if (task_.completed) {
      task_.completedAt = parseDateText(item_.completed);
      if (!task_.completedAt) task_.completedAt = parseDateText(item_.updated);
    }
    if (!list_.slot) list_.slot = result_.tasks.reserveListSlot();
    result_.tasks.pushWithListSlot(task_, *list_.slot);
    list_.ids.appendNumber(item_.id ? 1 : 0);
    if (item_.id) list_.ids.appendText(*item_.id);
  }

  void endList() {
    if (!list_.hasItems) {
      restartListItems();
      return;
    }
    if (!list_.slot) return;
    result_.tasks.setListSlot(*list_.slot, std::move(list_.title));
    attachSubtasks();
  }

  // Each task takes the subtasks that name its id, in item order. Ids are unique in a takeout;
  // of tasks that share one, the first takes them, so that no file gives more subtasks than it
  // holds.
  void attachSubtasks() {
    struct Entry {
      size_t hash;
      size_t at;
    };
    std::vector<Entry> entries;
    std::string parent, title, id;
    for (size_t at = 0; at < list_.subtasks.size();) {
      const size_t begin = at;
      list_.subtasks.text(at, parent);
      list_.subtasks.text(at, title);
      entries.push_back({std::hash<std::string>{}(parent), begin});
    }
    if (entries.empty()) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.at < b.at;
    });
    std::vector<bool> taken(entries.size());
    size_t idAt = 0;
    for (size_t index = list_.start.count; index < result_.tasks.size(); ++index) {
      if (list_.ids.number(idAt) == 0) continue;
      list_.ids.text(idAt, id);
      const size_t hash = std::hash<std::string>{}(id);
      auto first = std::lower_bound(entries.begin(), entries.end(), hash,
                                    [](const Entry& e, size_t h) { return e.hash < h; });
      for (auto entry = first; entry != entries.end() && entry->hash == hash; ++entry) {
        const auto position = static_cast<size_t>(entry - entries.begin());
        if (taken[position]) continue;
        size_t at = entry->at;
        list_.subtasks.text(at, parent);
        if (parent != id) continue;
        taken[position] = true;
        list_.subtasks.text(at, title);
        result_.tasks.addSubtask(index, title);
      }
    }
  }

  static std::optional<DateTime> parseDateText(const std::optional<std::string>& text,
                                               bool dateOnly = false) {
    return text ? parseDate(*text, dateOnly) : std::nullopt;
  }

  std::vector<Frame> frames_;
  TaskImportResult result_;
  ImportedTask task_;
  bool hasLists_ = false;
  List list_;
  Item item_;
  DateMembers date_;
};

// The pieces of a text as a stream for the JSON parser, without copying them.
class PieceBuffer : public std::streambuf {
 public:
  explicit PieceBuffer(std::function<std::string_view()> next) : next_(std::move(next)) {}

 protected:
  int_type underflow() override {
    const std::string_view piece = next_();
    if (piece.empty()) return traits_type::eof();
    // Read only: the parser never writes back.
    char* begin = const_cast<char*>(piece.data());
    setg(begin, begin, begin + piece.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::function<std::string_view()> next_;
};

TaskImportResult readTakeout(std::function<std::string_view()> next) {
  PieceBuffer buffer(std::move(next));
  std::istream in(&buffer);
  TakeoutReader reader;
  if (!OrderedJson::sax_parse(in, &reader)) return {};
  return reader.finish();
}

// Gives the pieces of `text` once, then an empty one.
std::function<std::string_view()> piecesOf(std::string_view text) {
  return [text, given = false]() mutable {
    if (given) return std::string_view();
    given = true;
    return text;
  };
}

}  // namespace

TaskImportResult TaskImport::parse(std::string_view text) { return parse(piecesOf(text)); }

TaskImportResult TaskImport::parse(const std::function<std::string_view()>& next) {
  // Which reader: the first character after white space and byte-order marks, which may take
  // more than one piece to reach. What was read to find it is read again by the reader.
  std::string head;
  std::string_view rest;
  bool ended = false;
  while (!ended) {
    const std::string_view piece = next();
    if (piece.empty()) {
      ended = true;
    } else {
      head.append(piece);
    }
    rest = trimUnicodeLeft(head);
    // Four bytes hold any character whole: one cut at the end of a piece is not judged.
    if (rest.size() >= 4 || (!rest.empty() && ended)) break;
  }
  const bool takeout = !rest.empty() && (rest[0] == '{' || rest[0] == '[');
  std::string_view replay = takeout ? rest : std::string_view(head);
  auto again = [&replay, &next, ended]() mutable {
    if (!replay.empty()) return std::exchange(replay, std::string_view());
    return ended ? std::string_view() : next();
  };
  return takeout ? readTakeout(again) : readCsv(again);
}

std::vector<Row> TaskImport::parseCsv(std::string_view text) {
  std::vector<Row> rows;
  Row row;
  CsvSplitter splitter([&row](size_t, std::string& field) { row.push_back(std::move(field)); },
                       [&rows, &row] { rows.push_back(std::exchange(row, {})); });
  splitter.feed(text);
  splitter.finish();
  return rows;
}

}  // namespace quorvel
