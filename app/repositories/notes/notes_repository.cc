/*
 * Keeps notes, note lists and note tags in three boxes and passes most reads and writes on to
 * records_, adding what concerns notes alone: picture files, sync state and editor notices. init()
 * has to open the boxes before records are used. Where notes are removed for good, their picture
 * paths are gathered first, and a scan of the remaining notes then decides which files may go. The
 * sync state held here, such as refused notes, body digests and server times, is filled by the
 * exchange and emptied by the sign-out wipe.
 */
#include "app/repositories/notes/notes_repository.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/note_body/note_images.h"
#include "app/common/retention.h"
#include "app/common/uuid.h"
#include "app/models/box_descriptor_of.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor NotesRepository::kNotesBox = boxOf<Note>("notes");
const BoxDescriptor NotesRepository::kListsBox = boxOf<TaskList>("note_lists");
const BoxDescriptor NotesRepository::kTagsBox = boxOf<TaskTag>("note_tags");

namespace {

constexpr const char* kNotesOwner = "NotesRepository";

// Both constructors and the reset start from this shared empty set, so tooLargeNoteIds_ is not
// null and isNoteTooLargeToSync() can dereference it without a check.
const std::shared_ptr<const std::set<std::string>>& noIds() {
  static const auto kEmpty = std::make_shared<const std::set<std::string>>();
  return kEmpty;
}

// Files of the picture folder younger than this survive the sweep: a picture just moved into a
// body may still be named by a copy of the note that has not synced yet.
constexpr std::chrono::hours kUnusedImageAge{24 * 30};

}  // namespace

// The file clock may count from another epoch than the system clock, so the instant goes through
// from_sys() rather than being copied as a number.
std::filesystem::file_time_type noteFileTimeOf(const DateTime& time) {
  const std::chrono::sys_time<std::chrono::microseconds> sys{
      std::chrono::microseconds(time.microsecondsSinceEpoch())};
  return std::filesystem::file_time_type::clock::from_sys(sys);
}

ManagedFileService& NotesRepository::defaultFiles() { return ManagedFileService::instance(); }

NotesRepository::NotesRepository(vurn::VurnImpl& store, ManagedFileService& files,
                                 PreferenceStore* preferences)
    : store_(store),
      files_(files),
      preferences_(preferences),
      records_(kNotesOwner),
      tooLargeNoteIds_(noIds()) {}

NotesRepository::NotesRepository(std::unique_ptr<BackendApiService> api, vurn::VurnImpl& store,
                                 ManagedFileService& files, PreferenceStore* preferences)
    : CommonRepository(std::move(api)),
      store_(store),
      files_(files),
      preferences_(preferences),
      records_(kNotesOwner),
      tooLargeNoteIds_(noIds()) {}

NotesRepository::~NotesRepository() = default;

// Does not suspend. clearLocalData() awaits it again on a store that may already be open, so a
// repeated call has to stay harmless.
Task<void> NotesRepository::init() {
  records_.items.open(store_, kNotesBox);
  records_.lists.open(store_, kListsBox);
  records_.tags.open(store_, kTagsBox);
  co_return;
}

vurn::BoxImpl& NotesRepository::notesBox() const { return records_.items.box(); }

std::vector<NotePtr> NotesRepository::allNotes() const { return records_.items.all(); }

NotePtr NotesRepository::getNote(const std::string& id) const { return records_.items.get(id); }
NoteListPtr NotesRepository::getList(const std::string& id) const { return records_.lists.get(id); }
NoteTagPtr NotesRepository::getTag(const std::string& id) const { return records_.tags.get(id); }

void NotesRepository::putNote(const NotePtr& note) { records_.items.put(note); }

// The process-wide store is looked up at each call, not when the repository is built.
PreferenceStore& NotesRepository::preferences() const {
  return preferences_ != nullptr ? *preferences_ : preferenceStore();
}

// ---- Reads

std::vector<NotePtr> NotesRepository::getAllNotes() const { return records_.liveItemsDatedFirst(); }

std::vector<NotePtr> NotesRepository::getNotesForList(const std::string& listId) const {
  return records_.itemsOfList(listId);
}

std::vector<NotePtr> NotesRepository::getNotesWithTags(
    const std::vector<std::string>& tagIds) const {
  return records_.itemsWithTags(tagIds);
}

std::vector<NotePtr> NotesRepository::getNotesForProject(const std::string& projectId) const {
  return records_.itemsOfProject(projectId);
}

std::vector<NoteTagPtr> NotesRepository::getTags() const { return records_.liveTags(); }

std::vector<NoteListPtr> NotesRepository::getLists() const { return records_.liveLists(); }

// All the signs of sharing must be absent: a list without the shared flag that still has a
// sharedByUserId or one member is not private. An unknown id answers false.
bool NotesRepository::isPrivateList(const std::string& listId) const {
  auto list = getList(listId);
  return list && !list->isShared && list->sharingRole != "subscriber" && !list->sharedByUserId &&
         list->shareMembers().empty();
}

bool NotesRepository::isRevokedSharedList(const std::string& listId) const {
  return records_.isRevokedSharedList(listId);
}

// ---- Writes

NoteListPtr NotesRepository::createList(int64_t colorValue, const std::string& name) {
  return records_.createList(colorValue, name);
}

NotePtr NotesRepository::createNote(const NewNote& options) {
  // One instant serves both stamps, so a new note starts with createdAt equal to updatedAt.
  const DateTime now = DateTime::now();
  auto note = std::make_shared<Note>();
  note->id = newUuidV4();
  note->listId = options.listId;
  note->title = options.title;
  note->contentJson = options.contentJson;
  note->importance = options.importance;
  note->projectId = options.projectId;
  note->tagIds = options.tagIds;
  note->sortOrder = nextNoteSortOrder(options.listId);
  note->createdAt = now;
  note->updatedAt = now;
  putNote(note);
  return note;
}

NotesResult NotesRepository::updateNote(NotePtr note) {
  putNote(note);
  return NotesResult::ok();
}

NotesResult NotesRepository::deleteNote(const std::string& noteId) {
  if (!records_.deleteItem(noteId)) return NotesResult::failure("Note not found");
  return NotesResult::ok();
}

std::vector<NotePtr> NotesRepository::getDeleted() const { return records_.trash(); }

bool NotesRepository::restoreDeleted(const std::string& noteId) {
  return records_.restoreDeleted(noteId);
}

bool NotesRepository::purgeDeleted(const std::string& noteId) {
  // Same order as in leaveSharedList(): gather the paths, remove the note, then look for files
  // that nothing names. If the store refuses the purge, no file is touched.
  std::set<std::string> pictures;
  if (!records_.purgeDeleted(noteId, collectingPictures(pictures))) return false;
  deleteImageFilesNoLongerReferenced(pictures);
  return true;
}

void NotesRepository::clearProjectReferences(const std::string& projectId) {
  records_.clearProjectReferences(projectId);
}

namespace {
constexpr std::string_view kInsertedImagesKey = "notes_local_image_paths";
}

void NotesRepository::resetNoteSyncState() {
  // Puts another set in place instead of emptying the current one, so a holder of the earlier
  // pointer keeps an unchanged snapshot.
  tooLargeNoteIds_ = noIds();
  refusedNotes_.clear();
  digestedBodies_.clear();
  serverUpdatedAt_.clear();
}

Task<void> NotesRepository::clearLocalData() {
  // The boxes are opened first so that the wipe also works when init() has not run yet.
  co_await init();
  resetNoteSyncState();
  records_.clear();
  // Makes hasPulledNotes() answer false until a notes pass has finished again.
  hasSyncedThisSession_ = false;
  failedImageSources_.clear();
  convertedSources_.clear();
  imageMoveCounts_.clear();
  // Without these entries wasInsertedHere() answers false for the pictures recorded before the
  // wipe.
  preferences().remove(kInsertedImagesKey);
}

void NotesRepository::pruneDeletedData(const DateTime& now) {
  std::set<std::string> imagePaths;
  records_.pruneDeletedData(now, collectingPictures(imagePaths));
  deleteImageFilesNoLongerReferenced(imagePaths);
}

// Scans the whole notes box once, tombstones included, so a picture named by a note in the trash
// stays. The candidates are then checked against that set by exact text. The answer counts
// deletions that did not throw: of three candidates, one still named and one failing, it is 1.
int NotesRepository::deleteImageFilesNoLongerReferenced(const std::set<std::string>& candidates) {
  if (candidates.empty()) return 0;
  std::set<std::string> referenced;
  notesBox().forEach([&](const vurn::Key&, const vurn::Value& value) {
    if (auto note = value.as<Note>()) referenced.merge(managedNoteImagePaths(note->contentJson));
  });
  int deleted = 0;
  for (const auto& path : candidates) {
    if (referenced.contains(path)) continue;
    // A file that cannot be deleted is logged and the loop goes on, so it does not keep the others
    // from going.
    try {
      files_.deleteFile(path);
      ++deleted;
    } catch (const std::exception& error) {
      debugLog("Note image " + path + " could not be deleted: " + error.what());
    }
  }
  return deleted;
}

Task<int> NotesRepository::deleteUnreferencedImageFiles() {
  // A single note of this kind stops the whole sweep, whichever files the other notes name.
  for (const auto& note : allNotes()) {
    // An inlined picture that has not reached the server yet: its file may still be needed.
    if (note->syncedAt && hasPendingSync(*note) &&
        note->contentJson.find(";base64,") != std::string::npos) {
      co_return 0;
    }
  }
  files_.init();
  // An empty resolved path or a folder that does not exist yet means there is nothing to sweep,
  // not an error.
  const std::string folder = files_.resolvePath(kImageFolder);
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) co_return 0;

  // 24 * 30 hours are 720 hours, or 30 days. The comparison below is strict, so a file modified
  // exactly at the cutoff is already old enough.
  const auto cutoff = noteFileTimeOf(DateTime::now().subtract(kUnusedImageAge));
  std::set<std::string> candidates;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::error_code statusError;
    // is_regular_file() follows links, so a link to a plain file would pass it; the second test
    // leaves links alone.
    if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) continue;
    std::error_code timeError;
    const auto modified = entry.last_write_time(timeError);
    if (!timeError && modified > cutoff) continue;
    std::string stored = files_.toStoredPath(entry.path().string());
    // Note bodies are compared with these paths as text, so a backslash from a platform path would
    // make a picture in use look unreferenced.
    std::replace(stored.begin(), stored.end(), '\\', '/');
    // Only names a note can point at: anything else in the folder is not this sweep's to remove.
    if (isManagedNoteImagePath(stored)) candidates.insert(std::move(stored));
  }
  co_return deleteImageFilesNoLongerReferenced(candidates);
}

// ---- Editor notices

void NotesRepository::noteOpenedInEditor(const std::string& noteId) { ++openInEditor_[noteId]; }

// Openings are counted per note: with two editors on one note the count goes from 2 to 1 on the
// first close, and the entry disappears on the second. A close without a matching open is ignored,
// so the count cannot fall below zero.
void NotesRepository::noteClosedInEditor(const std::string& noteId) {
  auto found = openInEditor_.find(noteId);
  if (found == openInEditor_.end()) return;
  if (found->second <= 1) {
    openInEditor_.erase(found);
  } else {
    --found->second;
  }
}

void NotesRepository::rememberImageInsertedHere(const std::string& noteId,
                                                const std::string& absolutePath) {
  // The newline separates id and path in the stored entry. With one inside either part, two
  // different pairs could give the same entry, so such a pair is not recorded.
  if (noteId.find('\n') != std::string::npos || absolutePath.find('\n') != std::string::npos) {
    return;
  }
  PreferenceStore& store = preferences();
  auto entries = store.getStringList(kInsertedImagesKey).value_or(std::vector<std::string>{});
  std::string entry = noteId + "\n" + absolutePath;
  // A pair already on the list is not added again, and the preference is not rewritten.
  if (std::find(entries.begin(), entries.end(), entry) != entries.end()) return;
  entries.push_back(std::move(entry));
  store.setStringList(kInsertedImagesKey, std::move(entries));
}

bool NotesRepository::wasInsertedHere(const std::string& noteId, const std::string& path) const {
  auto entries = preferences().getStringList(kInsertedImagesKey);
  if (!entries) return false;
  // Must be built exactly as in rememberImageInsertedHere(), since the match is on the whole text:
  // the same path under another note id does not count.
  const std::string entry = noteId + "\n" + path;
  return std::find(entries->begin(), entries->end(), entry) != entries->end();
}

}  // namespace quorvel
