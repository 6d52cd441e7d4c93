/*
 * Keeps imported tasks as compact byte records instead of one object per task, and reads them back
 * in order. ImportPages is the byte store: it grows page by page, and its readers work from a
 * position the caller carries along. ImportedTasks writes each task as a record in one store and
 * its subtasks in a second. Records hold no field names, so decode must read in exactly the order
 * pushRecord writes. Reader walks both stores once from the front and frees the pages it has
 * passed.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/repositories/portability/task_import.h"

namespace quorvel {
namespace {

// What a record holds beyond its title, in the number that begins it.
constexpr uint64_t kNotes = 1;
constexpr uint64_t kDue = 2;
constexpr uint64_t kCompleted = 4;
constexpr uint64_t kCompletedAt = 8;
constexpr uint64_t kImportance = 16;
constexpr uint64_t kListName = 32;
constexpr uint64_t kListSlot = 64;
constexpr uint64_t kDueUtc = 128;
constexpr uint64_t kCompletedAtUtc = 256;

// Keeps numbers near zero short in either sign, as appendNumber spends fewer bytes on small
// values: 0, -1, 1, -2 become 0, 1, 2, 3.
uint64_t zigzag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

int64_t unzigzag(uint64_t value) {
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

}  // namespace

// ---- ImportPages

void ImportPages::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t inPage = size_ % kPageBytes;
    if (inPage == 0 && size_ / kPageBytes == pages_.size()) {
      pages_.push_back(std::make_unique_for_overwrite<char[]>(kPageBytes));
    }
    const size_t count = std::min(bytes.size(), kPageBytes - inPage);
    std::memcpy(pages_[size_ / kPageBytes].get() + inPage, bytes.data(), count);
    size_ += count;
    bytes.remove_prefix(count);
  }
}

// Seven bits to a byte, lowest first, with the high bit set on all but the last: 300 becomes 0xAC
// 0x02. Ten bytes are enough for 64 bits.
void ImportPages::appendNumber(uint64_t value) {
  char bytes[10];
  size_t count = 0;
  while (value >= 0x80) {
    bytes[count++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes[count++] = static_cast<char>(value);
  append(std::string_view(bytes, count));
}

void ImportPages::appendText(std::string_view text) {
  appendNumber(text.size());
  append(text);
}

void ImportPages::truncate(size_t size) {
  if (size >= size_) return;
  size_ = size;
  // Rounded up, so a page in part use stays and append goes on inside it; at size 0 no page is
  // left.
  pages_.resize((size_ + kPageBytes - 1) / kPageBytes);
}

// `at` has to stand on the first byte of a stored number and is left just after it. A number may
// cross a page border, so each byte looks up its page.
uint64_t ImportPages::number(size_t& at) const {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(pages_[at / kPageBytes][at % kPageBytes]);
    ++at;
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

void ImportPages::text(size_t& at, std::string& into) const {
  size_t count = number(at);
  into.clear();
  into.reserve(count);
  while (count > 0) {
    const size_t inPage = at % kPageBytes;
    const size_t part = std::min(count, kPageBytes - inPage);
    into.append(pages_[at / kPageBytes].get() + inPage, part);
    at += part;
    count -= part;
  }
}

// Frees pages that lie wholly before `at`. Their places in the list stay, so later positions still
// find their pages; freed ones cannot be read again.
void ImportPages::release(size_t at) {
  for (; released_ < at / kPageBytes && released_ < pages_.size(); ++released_) {
    pages_[released_].reset();
  }
}

// ---- ImportedTasks

void ImportedTasks::pushRecord(const ImportedTask& task, std::optional<size_t> slot) {
  // The flags come first because they tell decode which fields follow. A completed task with notes
  // and nothing more gives 4 + 1 = 5, then title and notes; completion has no field of its own.
  uint64_t flags = 0;
  if (!task.notes.empty()) flags |= kNotes;
  if (task.dueDate) flags |= kDue | (task.dueDate->isUtc() ? kDueUtc : 0);
  if (task.completed) flags |= kCompleted;
  if (task.completedAt) flags |= kCompletedAt | (task.completedAt->isUtc() ? kCompletedAtUtc : 0);
  if (task.importance != TaskImportance::none) flags |= kImportance;
  if (slot) {
    flags |= kListSlot;
  } else if (task.listName) {
    flags |= kListName;
  }
  records_.appendNumber(flags);
  if (flags & kImportance) records_.appendNumber(static_cast<uint64_t>(task.importance));
  records_.appendText(task.title);
  if (flags & kNotes) records_.appendText(task.notes);
  if (flags & kDue) records_.appendNumber(zigzag(task.dueDate->microsecondsSinceEpoch()));
  if (flags & kCompletedAt) {
    records_.appendNumber(zigzag(task.completedAt->microsecondsSinceEpoch()));
  }
  if (flags & kListSlot) records_.appendNumber(*slot);
  if (flags & kListName) records_.appendText(*task.listName);
  ++count_;
  for (const std::string& subtask : task.subtasks) addSubtask(count_ - 1, subtask);
}

void ImportedTasks::push_back(const ImportedTask& task) { pushRecord(task, std::nullopt); }

void ImportedTasks::pushWithListSlot(const ImportedTask& task, size_t slot) {
  pushRecord(task, slot);
}

// Lets tasks refer to a list before its name is known; setListSlot then names it for all of them
// at once, since decode looks the name up.
size_t ImportedTasks::reserveListSlot() {
  slots_.emplace_back();
  return slots_.size() - 1;
}

void ImportedTasks::setListSlot(size_t slot, std::optional<std::string> name) {
  slots_[slot] = std::move(name);
}

void ImportedTasks::addSubtask(size_t index, std::string_view title) {
  // Stores the step from the task of the last subtask: subtasks of tasks 2, 2 and 5 store 2, 0 and
  // 3. Indexes must not go down, because readSubtasks goes through the store once in task order.
  subtasks_.appendNumber(index - lastSubtaskTask_);
  subtasks_.appendText(title);
  lastSubtaskTask_ = index;
}

ImportedTasks::Mark ImportedTasks::mark() const {
  return {count_, records_.size(), subtasks_.size(), lastSubtaskTask_, slots_.size()};
}

void ImportedTasks::truncate(const Mark& mark) {
  count_ = mark.count;
  records_.truncate(mark.bytes);
  subtasks_.truncate(mark.subtaskBytes);
  // Goes back with the bytes; otherwise the next step would be measured from a task that was
  // dropped.
  lastSubtaskTask_ = mark.lastSubtaskTask;
  slots_.resize(std::min(slots_.size(), mark.slots));
}

// Fields the record lacks are reset, because callers reuse `task`. With keepListName, `task` and
// `slot` must come unchanged from the previous decode, so that the name of an equal slot need not
// be copied again.
uint64_t ImportedTasks::decode(size_t& at, ImportedTask& task, std::optional<size_t>& slot,
                               bool keepListName) const {
  const uint64_t flags = records_.number(at);
  task.importance = (flags & kImportance) ? static_cast<TaskImportance>(records_.number(at))
                                          : TaskImportance::none;
  records_.text(at, task.title);
  if (flags & kNotes) {
    records_.text(at, task.notes);
  } else {
    task.notes.clear();
  }
  task.dueDate.reset();
  if (flags & kDue) {
    task.dueDate =
        DateTime::fromMicrosecondsSinceEpoch(unzigzag(records_.number(at)), (flags & kDueUtc) != 0);
  }
  task.completed = (flags & kCompleted) != 0;
  task.completedAt.reset();
  if (flags & kCompletedAt) {
    task.completedAt = DateTime::fromMicrosecondsSinceEpoch(unzigzag(records_.number(at)),
                                                            (flags & kCompletedAtUtc) != 0);
  }
  if (flags & kListSlot) {
    // No slot has this number, so the first slot read counts as changed and its name is loaded.
    const size_t was = slot.value_or(slots_.size());
    slot = records_.number(at);
    if (!keepListName || *slot != was) task.listName = slots_[*slot];
  } else {
    slot.reset();
    if (flags & kListName) {
      if (!task.listName) task.listName.emplace();
      records_.text(at, *task.listName);
    } else {
      task.listName.reset();
    }
  }
  return flags;
}

void ImportedTasks::readSubtasks(size_t index, size_t& at, size_t& owner,
                                 std::vector<std::string>& into) const {
  into.clear();
  while (at < subtasks_.size()) {
    size_t next = at;
    const size_t of = owner + subtasks_.number(next);
    // The step was read through `next`, so a subtask of a later task stays unread, with `at` and
    // `owner` unmoved, for the call that asks for its task.
    if (of != index) return;
    owner = of;
    subtasks_.text(next, into.emplace_back());
    at = next;
  }
}

std::vector<ImportedTask> ImportedTasks::decoded() const {
  std::vector<ImportedTask> tasks;
  tasks.reserve(count_);
  size_t at = 0;
  size_t subtaskAt = 0;
  size_t subtaskTask = 0;
  std::optional<size_t> slot;
  for (size_t index = 0; index < count_; ++index) {
    ImportedTask task;
    decode(at, task, slot, false);
    readSubtasks(index, subtaskAt, subtaskTask, task.subtasks);
    tasks.push_back(std::move(task));
  }
  return tasks;
}

size_t ImportedTasks::distinctListNames() const {
  // Hashes of the names compared, not the names: a file of many names keeps eight bytes for each.
  std::vector<size_t> hashes;
  auto add = [&hashes](const std::optional<std::string>& name) {
    if (!name) return;
    const std::string_view trimmed = trimUnicode(*name);
    // Trimmed and in lower case, so "Home" and " home " count as one; names with equal hashes do
    // too.
    if (!trimmed.empty()) hashes.push_back(std::hash<std::string>{}(toLowerCase(trimmed)));
  };
  size_t named = slots_.size();
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass counts the names written with their task, the second takes them.
    if (pass == 1) {
      hashes.reserve(named);
      for (const auto& name : slots_) add(name);
    }
    size_t at = 0;
    std::optional<size_t> slot;
    ImportedTask task;
    for (size_t index = 0; index < count_; ++index) {
      // decode has to run for the skipped records as well, since only it moves `at` on. Slot names
      // are taken from slots_ instead, once each.
      if ((decode(at, task, slot, true) & kListName) == 0) continue;
      if (pass == 0) {
        ++named;
      } else {
        add(task.listName);
      }
    }
  }
  std::sort(hashes.begin(), hashes.end());
  return static_cast<size_t>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
}

// ---- Reader

ImportedTasks::Reader::Reader(ImportedTasks tasks) : tasks_(std::move(tasks)) {}

ImportedTask* ImportedTasks::Reader::next() {
  if (read_ == tasks_.count_) return nullptr;
  const std::optional<size_t> was = slot_;
  tasks_.decode(at_, task_, slot_, true);
  // Names stored with their task do not count as the same list, even when the texts are equal.
  sameList_ = slot_ && slot_ == was;
  tasks_.readSubtasks(read_, subtaskAt_, subtaskTask_, task_.subtasks);
  ++read_;
  // Only after both reads: the positions now stand on the first unread bytes, so the pages before
  // them are done with.
  tasks_.records_.release(at_);
  tasks_.subtasks_.release(subtaskAt_);
  return &task_;
}

}  // namespace quorvel
