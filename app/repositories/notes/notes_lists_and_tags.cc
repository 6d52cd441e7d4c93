// The list, tag and order writes of the notes store.

#include <set>
#include <string>
#include <vector>

#include "app/common/note_body/note_images.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_list_edits.h"
#include "app/repositories/module_records.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

std::vector<NoteListPtr> NotesRepository::getArchivedLists() const {
  if (lists_ == nullptr || !store_.isBoxOpen(kListsBox.name)) return {};
  return archivedListsNewestFirst(allLists());
}

NotesResult NotesRepository::updateList(const TaskList& list) {
  putList(touchedCopy(list, [](TaskList&) {}));
  return NotesResult::ok();
}

bool NotesRepository::setListArchived(const std::string& listId, bool archived) {
  if (lists_ == nullptr || !store_.isBoxOpen(kListsBox.name)) return false;
  auto list = getList(listId);
  auto copy = list ? listWithArchivedState(*list, archived) : nullptr;
  if (!copy) return false;
  putList(copy);
  return true;
}

void NotesRepository::reorderLists(const std::vector<NoteListPtr>& lists) {
  for (const auto& list : renumberedCopies(lists)) putList(list);
}

NotesResult NotesRepository::shareList(const std::string& listId, const std::string& email) {
  auto list = getList(listId);
  if (!list) return NotesResult::failure("List not found");
  if (auto shared = listSharedWith(*list, email)) putList(shared);
  return NotesResult::ok();
}

NotesResult NotesRepository::unshareList(const std::string& listId, const std::string& email) {
  auto list = getList(listId);
  if (!list) return NotesResult::failure("List not found");
  putList(listUnsharedWith(*list, email));
  return NotesResult::ok();
}

NotesResult NotesRepository::leaveSharedList(const std::string& listId) {
  auto list = getList(listId);
  if (!list) return NotesResult::failure("List not found");
  std::set<std::string> pictures;
  for (const auto& note : allNotes()) {
    if (note->listId != listId) continue;
    pictures.merge(managedNoteImagePaths(note->contentJson));
    notesBox().deleteKey(note->id);
  }
  deleteImageFilesNoLongerReferenced(pictures);
  const DateTime now = DateTime::now();
  putList(touchedCopy(
      *list, [&](TaskList& copy) { copy.deletedAt = now; }, now));
  return NotesResult::ok();
}

NotesResult NotesRepository::deleteList(const std::string& listId) {
  auto list = getList(listId);
  if (!list) return NotesResult::failure("List not found");
  const DateTime now = DateTime::now();
  putList(touchedCopy(
      *list, [&](TaskList& copy) { copy.deletedAt = now; }, now));
  for (const auto& note : allNotes()) {
    if (note->listId != listId || note->deletedAt) continue;
    putNote(touchedCopy(
        *note, [&](Note& copy) { copy.deletedAt = now; }, now));
  }
  return NotesResult::ok();
}

NoteTagPtr NotesRepository::createTag(int64_t colorValue, const std::string& name) {
  auto tag = newTaskTag(colorValue, name, DateTime::now());
  putTag(tag);
  return tag;
}

NotesResult NotesRepository::updateTag(const TaskTag& tag) {
  putTag(touchedCopy(tag, [](TaskTag&) {}));
  return NotesResult::ok();
}

NotesResult NotesRepository::deleteTag(const std::string& tagId) {
  auto tag = getTag(tagId);
  if (!tag) return NotesResult::failure("Tag not found");
  const DateTime now = DateTime::now();
  putTag(touchedCopy(
      *tag, [&](TaskTag& copy) { copy.deletedAt = now; }, now));
  for (const auto& note : allNotes()) {
    if (auto copy = withoutTag(*note, tagId)) putNote(copy);
  }
  return NotesResult::ok();
}

int64_t NotesRepository::newListSortOrder() {
  auto lists = allLists();
  return orderForNewRecord(lists, nextListSortOrder(lists),
                           [this](const auto& list) { putList(list); });
}

void NotesRepository::reorderNotes(const std::vector<NotePtr>& notes) {
  for (const auto& note : renumberedCopies(notes)) putNote(note);
}

int64_t NotesRepository::nextNoteSortOrder(const std::string& listId) {
  auto records = recordsOfList(allNotes(), listId);
  return orderForNewRecord(records, nextItemSortOrder(records, listId),
                           [this](const auto& record) { putNote(record); });
}

}  // namespace quorvel
