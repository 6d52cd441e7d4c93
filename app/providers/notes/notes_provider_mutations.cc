// The writes of the notes holder: each calls the repository, reloads and notifies once.

#include <algorithm>
#include <map>
#include <utility>

#include "app/common/note_body/note_plain_text.h"
#include "app/common/state/reorder.h"
#include "app/common/text/unicode_text.h"
#include "app/models/copy_rules.h"
#include "app/providers/list_holder_edits_impl.h"
#include "app/providers/list_module_holder_impl.h"
#include "app/providers/list_selection.h"
#include "app/providers/notes/notes_provider.h"

namespace quorvel {

// ---- Notes

NotePtr NotesProvider::createNote(const std::string& contentJson, const std::string& listId,
                                  const std::string& title, NewNoteFields fields) {
  NotesRepository::NewNote options;
  options.contentJson = contentJson;
  options.importance = fields.importance;
  options.listId = listId;
  options.projectId = fields.projectId ? fields.projectId : selectedProjectId();
  options.tagIds = std::move(fields.tagIds);
  options.title = title;
  auto note = repository_->createNote(options);
  // The reload follows the write so that listeners read the new state. The note is returned even
  // if it falls outside the current view.
  reloadAndNotify();
  return note;
}

NotePtr NotesProvider::createNoteFromAiDraft(const std::string& plainText,
                                             const std::string& listId, const std::string& title) {
  // The fields keep their defaults: no importance, no tags, and the selected project if there is
  // one.
  return createNote(noteContentJsonFromPlainText(plainText), listId, title);
}

void NotesProvider::moveNoteToList(const NotePtr& note, const std::string& listId) {
  // Without this check, a drop on the note's own list would send it to the end of that list.
  if (note->listId == listId) return;
  NoteCopyOptions options;
  // After every note the target list has held, as a new note would be placed.
  options.sortOrder = repository_->nextNoteSortOrder(listId);
  auto copy = note->copyWith(options);
  // Set on the copy before the update, so the new list and the position worked out for it are
  // stored in one write.
  copy->listId = listId;
  repository_->updateNote(copy);
  reloadAndNotify();
}

void NotesProvider::updateNote(NotePtr note) {
  repository_->updateNote(std::move(note));
  reloadAndNotify();
}

void NotesProvider::setNoteBackgroundColor(const NotePtr& note, std::optional<int64_t> colorKey) {
  NoteCopyOptions options;
  options.backgroundColorKey = colorKey;
  // An empty backgroundColorKey looks the same as one the caller never set, as in applyAiRewrite,
  // so removing the colour needs its own flag.
  options.clearBackgroundColor = !colorKey.has_value();
  updateNote(note->copyWith(options));
}

void NotesProvider::deleteNote(const std::string& noteId) {
  repository_->deleteNote(noteId);
  reloadAndNotify();
}

bool NotesProvider::restoreNote(const std::string& noteId) {
  if (!repository_->restoreDeleted(noteId)) return false;
  reloadAndNotify();
  return true;
}

void NotesProvider::reorderNotes(size_t from, size_t to) {
  std::vector<NotePtr> order = notes();
  // from counts in notes() as shown, after narrowing and sorting. The check also covers an empty
  // view, where even 0 is out of range.
  if (from >= order.size()) return;
  moveEntry(order, from, to);
  reorderNotesInOrder(order);
}

void NotesProvider::reorderNotesInOrder(const std::vector<NotePtr>& notes) {
  // Comes first because notes() would otherwise go on sorting by title or date and hide the
  // dragged order.
  writeSortOrder(NoteSortOrder::manual);
  storeOrder(notes, [](NotesRepository& repository, const std::vector<NotePtr>& placed) {
    repository.reorderNotes(placed);
  });
}

bool NotesProvider::applyAiRewrite(const std::string& plainText, const NotePtr& note,
                                   const std::string& title) {
  const std::string body(trimUnicode(plainText));
  // Tested after trimming, so a body of spaces alone stores nothing and the note keeps its
  // version.
  if (body.empty()) return false;
  const std::string trimmedTitle(trimUnicode(title));
  NoteCopyOptions options;
  options.title = trimmedTitle.empty() ? note->title : trimmedTitle;
  options.contentJson = noteContentJsonFromPlainText(body);
  updateNote(note->copyWith(options));
  return true;
}

void NotesProvider::restoreNoteSnapshot(const NotePtr& copy) {
  NoteCopyOptions options;
  options.title = copy->title;
  options.contentJson = copy->contentJson;
  auto restored = copy->copyWith(options);
  // Above the stored version, not the copy's: the copy's version + 1 is the rewrite's own
  // version, and a tie can lose against the rewrite at the next exchange.
  int64_t version = copy->version;
  // With the copy at version 5 and the rewrite stored at 6, the larger one, 6, is the base, so the
  // restored note lands above 6. If the store has no such note, the copy's own version is the
  // base.
  if (auto stored = repository_->getNote(copy->id)) version = std::max(version, stored->version);
  // Has to follow copyWith, so that this version is the one that gets stored.
  restored->version = SyncStamp::nextVersion(version);
  updateNote(restored);
}

Task<NotesRepository::ImageReplacements> NotesProvider::inlineLocalImages(std::string noteId) {
  auto replaced = co_await repository_->inlineLocalImages(std::move(noteId));
  // An empty result means no image was replaced, so the view needs no reload.
  if (!replaced.empty()) reloadAndNotify();
  co_return replaced;
}

// ---- Lists and tags

template class ListHolderEdits<NotesProvider>;

}  // namespace quorvel
