#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/state/record_changes.h"
#include "app/models/task.h"
#include "app/providers/list_module_holder.h"
#include "app/providers/notes/note_view_options.h"
#include "app/repositories/notes/notes_repository.h"

namespace quorvel {

class PreferenceStore;
class ProjectsProvider;
class SyncModuleHolder;

inline constexpr std::string_view kNotesSelectedListKey = "notes_selected_list_id";

// The fields of a note made in a list (body, list and title are given apart).
struct NewNoteFields {
  TaskImportance importance = TaskImportance::none;
  // None: the selected project, if any.
  std::optional<std::string> projectId{};
  std::vector<std::string> tagIds{};
};

// The state of the notes module: lists, tags, the notes of the current view (the selected
// project, a tag filter or the selected list, tried in that order) and the view choices, and every
// change to notes, lists and tags. A mutation calls the repository, reloads and notifies once
// (with the notes of the view added, changed or removed); store failures propagate. UI thread
// only; it lives for the whole process.
class NotesProvider : public ListModuleHolder<NotesProvider, NotesRepository, Note> {
 public:
  static constexpr int64_t kDefaultListColor = 0xFF3989FF;
  static constexpr std::string_view kSelectedListKey = kNotesSelectedListKey;

  // Null arguments: a repository over the process-wide store and the process-wide preferences.
  explicit NotesProvider(std::unique_ptr<NotesRepository> repository = nullptr,
                         PreferenceStore* preferences = nullptr);
  ~NotesProvider() override;

  // ---- Read side (the lists, tags, selection and project scope: ListModuleHolder)
  // The notes of the view as last read, before narrowing and sorting.
  const std::vector<NotePtr>& loadedNotes() const { return loaded_; }
  // The view's notes, narrowed to the selected list outside the project view, sorted.
  std::vector<NotePtr> notes() const;
  // Every live note, whatever the view.
  std::vector<NotePtr> allNotes() const;
  // The loaded notes of one list, in loaded order.
  std::vector<NotePtr> notesForList(const std::string& listId) const;
  // The note as stored, tombstoned ones included; none before init.
  NotePtr storedNote(const std::string& noteId) const;
  NoteViewLayout viewLayout() const { return viewLayout_; }
  NoteSortOrder sortOrder() const { return sortOrder_; }
  bool hasPulledNotes() const { return repository_->hasPulledNotes(); }
  bool isNoteTooLargeToSync(const std::string& noteId) const {
    return repository_->isNoteTooLargeToSync(noteId);
  }

  // ---- Start, bindings, view choices
  // Opens the store, restores the view and the selected list (making the inbox list when the
  // store has none and `createDefaultIfEmpty`), then sweeps unused pictures without waiting.
  Task<void> init(bool createDefaultIfEmpty = true);

  // None: all notes.
  void selectList(std::optional<std::string> listId);
  // Empty ends the tag view (all notes).
  void selectTagFilter(std::vector<std::string> tagIds);
  void setViewLayout(NoteViewLayout layout);
  void setSortOrder(NoteSortOrder order);

  // ---- Sync, trash and wipe
  // A cancelled pass changes nothing here; any other failure leaves the holder reloaded.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");

  // ModuleDataHolder.
  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;

  // ---- Notes
  NotePtr createNote(const std::string& contentJson, const std::string& listId,
                     const std::string& title, NewNoteFields fields = {});
  NotePtr createNoteFromAiDraft(const std::string& plainText, const std::string& listId,
                                const std::string& title);
  // To the end of the other list; nothing when the note is in it already.
  void moveNoteToList(const NotePtr& note, const std::string& listId);
  // Stores the note as given (the caller stamped it, normally through copyWith).
  void updateNote(NotePtr note);
  void setNoteBackgroundColor(const NotePtr& note, std::optional<int64_t> colorKey);
  void deleteNote(const std::string& noteId);
  // From the trash; true (and a reload) when something was restored.
  bool restoreNote(const std::string& noteId);
  // A drag within notes(): `to` is the gap the note is dropped in.
  void reorderNotes(size_t from, size_t to);
  void reorderNotesInOrder(const std::vector<NotePtr>& notes);
  // The assistant's rewrite; false (nothing stored) for a blank body; a blank title keeps the old.
  bool applyAiRewrite(const std::string& plainText, const NotePtr& note, const std::string& title);
  // The undo of a rewrite: the copy's title and body at a version above the stored one.
  void restoreNoteSnapshot(const NotePtr& copy);
  void noteOpenedInEditor(const std::string& noteId) { repository_->noteOpenedInEditor(noteId); }
  void noteClosedInEditor(const std::string& noteId) { repository_->noteClosedInEditor(noteId); }
  Task<NotesRepository::ImageReplacements> inlineLocalImages(std::string noteId);

  // ---- Lists and tags, project references: ListHolderEdits

 private:
  friend class ListHolderEdits<NotesProvider>;
  friend class ListModuleHolder<NotesProvider, NotesRepository, Note>;

  static constexpr auto kReadForProject = &NotesRepository::getNotesForProject;
  static constexpr auto kReadWithTags = &NotesRepository::getNotesWithTags;
  static constexpr auto kReadAll = &NotesRepository::getAllNotes;
  static constexpr auto kReadForList = &NotesRepository::getNotesForList;

  void writeSortOrder(NoteSortOrder order);

  NoteViewLayout viewLayout_ = NoteViewLayout::cards;
  NoteSortOrder sortOrder_ = NoteSortOrder::manual;
};

extern template class ListHolderEdits<NotesProvider>;
extern template class ListModuleHolder<NotesProvider, NotesRepository, Note>;

// The notes exchange as the sync engine runs it ("notes").
std::shared_ptr<SyncModuleHolder> notesSyncModule(NotesProvider& notes);

}  // namespace quorvel
