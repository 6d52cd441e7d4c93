/*
 * Keeps the notes of the current view in memory and serves them sorted, while the repository holds
 * the stored data. init opens the repository first, then restores the view choices and the list
 * selection. A list or tag choice changes the scope fields and then applies the change. Narrowing
 * and sorting happen afresh in notes(), so a new sort order or layout needs only a notification. A
 * sync pass or a wipe changes the store first and then brings memory and listeners in line.
 */
#include "app/providers/notes/notes_provider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/common/async/cancellation.h"
#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/text/utf16.h"
#include "app/providers/list_module_holder_impl.h"
#include "app/providers/list_module_sync.h"
#include "app/providers/list_selection.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/repositories/view_preferences.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

namespace {

// The sort is stable, so notes that compare equal keep their loaded order: two notes with the same
// title stay in the same relative order under alphaAsc and alphaDesc alike.
void sortNotes(std::vector<NotePtr>& notes, NoteSortOrder order) {
  auto by = [&](auto less) { std::stable_sort(notes.begin(), notes.end(), less); };
  switch (order) {
    case NoteSortOrder::manual:
      by([](const NotePtr& a, const NotePtr& b) { return a->sortOrder < b->sortOrder; });
      return;
    case NoteSortOrder::alphaAsc:
      by([](const NotePtr& a, const NotePtr& b) { return compareUtf16(a->title, b->title) < 0; });
      return;
    case NoteSortOrder::alphaDesc:
      by([](const NotePtr& a, const NotePtr& b) { return compareUtf16(a->title, b->title) > 0; });
      return;
    case NoteSortOrder::addedAsc:
      by([](const NotePtr& a, const NotePtr& b) { return a->createdAt.isBefore(b->createdAt); });
      return;
    case NoteSortOrder::addedDesc:
      by([](const NotePtr& a, const NotePtr& b) { return a->createdAt.isAfter(b->createdAt); });
      return;
  }
}

// Runs unawaited after init, so a standard exception ends here in the log and a failed sweep does
// not fail the start.
Task<void> sweepUnusedPictures(NotesRepository* repository) {
  try {
    co_await repository->deleteUnreferencedImageFiles();
  } catch (const std::exception& error) {
    debugLog(std::string("Note image sweep failed: ") + error.what());
  }
}

}  // namespace

NotesProvider::NotesProvider(std::unique_ptr<NotesRepository> repository,
                             PreferenceStore* preferences)
    : ListModuleHolder(repository ? std::move(repository) : std::make_unique<NotesRepository>(),
                       preferences) {}

NotesProvider::~NotesProvider() = default;

// The header declares this instantiation extern; this one supplies the code that other users of
// the header link to.
template class ListModuleHolder<NotesProvider, NotesRepository, Note>;

// ---- Read side

std::vector<NotePtr> NotesProvider::notes() const {
  std::vector<NotePtr> shown;
  // The project view ignores the selected list, so its notes may come from several lists.
  if (projectViewActive() || !selectedListId_) {
    shown = loaded_;
  } else {
    for (const auto& note : loaded_) {
      if (note->listId == *selectedListId_) shown.push_back(note);
    }
  }
  // Sorts the copy; loaded_ keeps its own order, which also decides ties on the next call.
  sortNotes(shown, sortOrder_);
  return shown;
}

std::vector<NotePtr> NotesProvider::allNotes() const { return repository_->getAllNotes(); }

std::vector<NotePtr> NotesProvider::notesForList(const std::string& listId) const {
  return recordsInList(loaded_, listId);
}

NotePtr NotesProvider::storedNote(const std::string& noteId) const {
  return initialized_ ? repository_->getNote(noteId) : nullptr;
}

// ---- Start and bindings

Task<void> NotesProvider::init(bool createDefaultIfEmpty) {
  co_await repository_->init();
  // Set only once the repository is open, because storedNote reads from it as soon as this is
  // true.
  initialized_ = true;
  const PreferenceStore& store = preferences();
  viewLayout_ =
      readViewPreference(kNotesViewLayoutKey, kNoteViewLayouts, NoteViewLayout::cards, store);
  sortOrder_ =
      readViewPreference(kNotesSortOrderKey, kNoteSortOrders, NoteSortOrder::manual, store);
  restoreListSelection(createDefaultIfEmpty);
  spawn(sweepUnusedPictures(repository_.get()), "the note image sweep");
}

Task<void> NotesProvider::initLocalData(InitOptions options) {
  co_await init(options.createDefaults);
}

// ---- View choices

void NotesProvider::selectList(std::optional<std::string> listId) {
  // A tag filter ranks above the selected list, so it has to go before the new list can take
  // effect.
  tagFilter_.clear();
  selectedListId_ = std::move(listId);
  writeSelectedListId();
  applyScopeChange();
}

void NotesProvider::selectTagFilter(std::vector<std::string> tagIds) {
  tagFilter_ = std::move(tagIds);
  // In memory only: the stored choice comes back at the next start.
  selectedListId_.reset();
  applyScopeChange();
}

void NotesProvider::setViewLayout(NoteViewLayout layout) {
  viewLayout_ = layout;
  writeViewPreference(kNotesViewLayoutKey, layout, preferences());
  notifyListeners();
}

// Stores the order without notifying, which lets reorderNotesInOrder switch to manual without a
// notification of its own.
void NotesProvider::writeSortOrder(NoteSortOrder order) {
  sortOrder_ = order;
  writeViewPreference(kNotesSortOrderKey, order, preferences());
}

void NotesProvider::setSortOrder(NoteSortOrder order) {
  writeSortOrder(order);
  notifyListeners();
}

// ---- Sync, trash and wipe

Task<DateTime> NotesProvider::synchronize(std::string token, std::optional<DateTime> cursor,
                                          bool fullResync, SyncCancellationTest isCancelled,
                                          std::string tokenType) {
  std::optional<DateTime> next;
  std::exception_ptr failure;
  try {
    next = co_await repository_->synchronize(std::move(token), cursor, fullResync,
                                             std::move(isCancelled), std::move(tokenType));
  } catch (const OperationCancelled&) {
    // Must stand before the catch-all, which would otherwise lead to a reload after a cancelled
    // pass.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // What the pass stored before it failed is shown; the engine counts the failure.
    reloadAndNotify();
    std::rethrow_exception(failure);
  }
  settleAfterStoreChange(fullResync);
  // next holds a value here, since a cancelled or failed pass has already thrown.
  co_return *next;
}

Task<void> NotesProvider::clearLocalData() {
  co_await repository_->clearLocalData();
  // The notes held before the wipe are kept so that notifySince can work out what has gone.
  const std::vector<NotePtr> before = forgetListState();
  viewLayout_ = NoteViewLayout::cards;
  sortOrder_ = NoteSortOrder::manual;
  // The stored choices go along with the fields; otherwise the next init would read the old ones
  // back.
  clearViewPreference(kNotesViewLayoutKey, preferences());
  clearViewPreference(kNotesSortOrderKey, preferences());
  notifySince(before);
}

std::shared_ptr<SyncModuleHolder> notesSyncModule(NotesProvider& notes) {
  return listModuleSyncHolder("notes", notes);
}

}  // namespace quorvel
