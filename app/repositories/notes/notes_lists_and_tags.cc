// The list, tag and order writes of the notes store.

#include <set>
#include <string>
#include <vector>

#include "app/common/note_body/note_images.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/notes/notes_repository.h"

namespace quorvel {

namespace {

// Shared by the writes whose store call answers whether the record was found: false becomes a
// failure with the given text, which the caller can show or log.
NotesResult notesResultOf(bool found, const char* failure) {
  return found ? NotesResult::ok() : NotesResult::failure(failure);
}

}  // namespace

std::vector<NoteListPtr> NotesRepository::getArchivedLists() const {
  return records_.archivedLists();
}

NotesResult NotesRepository::updateList(const TaskList& list) {
  records_.updateList(list);
  return NotesResult::ok();
}

bool NotesRepository::setListArchived(const std::string& listId, bool archived) {
  return records_.setListArchived(listId, archived);
}

void NotesRepository::reorderLists(const std::vector<NoteListPtr>& lists) {
  records_.reorderLists(lists);
}

NotesResult NotesRepository::shareList(const std::string& listId, const std::string& email) {
  return notesResultOf(records_.shareList(listId, email), "List not found");
}

NotesResult NotesRepository::unshareList(const std::string& listId, const std::string& email) {
  return notesResultOf(records_.unshareList(listId, email), "List not found");
}

NotesResult NotesRepository::leaveSharedList(const std::string& listId) {
  // Filled by the callback while the notes are removed. The files go afterwards, because the check
  // for remaining references reads the notes box, and a note still in it would keep its own
  // pictures.
  std::set<std::string> pictures;
  if (!records_.leaveSharedList(listId, collectingPictures(pictures))) {
    return NotesResult::failure("List not found");
  }
  deleteImageFilesNoLongerReferenced(pictures);
  return NotesResult::ok();
}

NotesResult NotesRepository::deleteList(const std::string& listId) {
  return notesResultOf(records_.deleteList(listId), "List not found");
}

NoteTagPtr NotesRepository::createTag(int64_t colorValue, const std::string& name) {
  return records_.createTag(colorValue, name);
}

NotesResult NotesRepository::updateTag(const TaskTag& tag) {
  records_.updateTag(tag);
  return NotesResult::ok();
}

NotesResult NotesRepository::deleteTag(const std::string& tagId) {
  return notesResultOf(records_.deleteTag(tagId), "Tag not found");
}

void NotesRepository::reorderNotes(const std::vector<NotePtr>& notes) {
  records_.reorderItems(notes);
}

// createNote() asks for this before it stores the new note, so the note does not count itself.
int64_t NotesRepository::nextNoteSortOrder(const std::string& listId) {
  return records_.nextItemSortOrder(listId);
}

// The callback keeps a reference to the caller's set, so the set must outlive the store call that
// takes the callback. A path named by several removed notes ends up in the set once.
NotesRepository::Forget NotesRepository::collectingPictures(std::set<std::string>& paths) {
  return [&paths](const Note& note) { paths.merge(managedNoteImagePaths(note.contentJson)); };
}

}  // namespace quorvel
