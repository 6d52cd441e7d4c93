#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/note_body/note_image_encoder.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/note.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"
#include "app/repositories/common_repository.h"
#include "app/repositories/module_store.h"
#include "app/repositories/notes/note_body_digest.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

class ManagedFileService;
class PreferenceStore;

using NotePtr = std::shared_ptr<const Note>;
using NoteListPtr = std::shared_ptr<const TaskList>;
using NoteTagPtr = std::shared_ptr<const TaskTag>;

// The answer of a note write.
struct NotesResult {
  bool success = true;
  std::optional<std::string> message;

  static NotesResult ok() { return {}; }
  static NotesResult failure(std::string message) { return {false, std::move(message)}; }
};

// The notes module's store: notes, note lists and note tags in their boxes, the paged notes
// exchange, and the moving of local picture files into note bodies. Records come out read-only.
// Everything throws std::logic_error before init(). UI thread only.
class NotesRepository : public CommonRepository {
 public:
  static const BoxDescriptor kNotesBox;
  static const BoxDescriptor kListsBox;
  static const BoxDescriptor kTagsBox;
  static constexpr const char* kSyncPath = "api/sync/notes";
  // Where managed note pictures live, below the managed-files root.
  static constexpr const char* kImageFolder = "files/notes";

  // File source -> data URI.
  using ImageReplacements = std::map<std::string, std::string>;
  using ImageEncoder = std::function<Task<NoteImageEncoding>(ImageBytes bytes)>;

  // `preferences` null: the process-wide store.
  explicit NotesRepository(vurn::VurnImpl& store = vurn::globalVurn(),
                           ManagedFileService& files = defaultFiles(),
                           PreferenceStore* preferences = nullptr);
  // Tests hand in a client on the fake backend.
  NotesRepository(std::unique_ptr<BackendApiService> api, vurn::VurnImpl& store,
                  ManagedFileService& files, PreferenceStore* preferences = nullptr);
  ~NotesRepository() override;

  // Opens "notes", "note_lists" and "note_tags" (or takes the open ones).
  Task<void> init();
  bool isInitialized() const { return records_.items.isOpen(); }

  // Live notes: dated ones first by due date, then the rest by sort order.
  std::vector<NotePtr> getAllNotes() const;
  std::vector<NotePtr> getNotesForList(const std::string& listId) const;
  std::vector<NotePtr> getNotesWithTags(const std::vector<std::string>& tagIds) const;
  std::vector<NotePtr> getNotesForProject(const std::string& projectId) const;
  // Live tags by name (code-unit order).
  std::vector<NoteTagPtr> getTags() const;
  // Live, unarchived lists by sort order.
  std::vector<NoteListPtr> getLists() const;
  // Live archived lists, newest archive first; empty when the lists box is not open.
  std::vector<NoteListPtr> getArchivedLists() const;
  NotePtr getNote(const std::string& id) const;
  NoteListPtr getList(const std::string& id) const;
  NoteTagPtr getTag(const std::string& id) const;

  NoteListPtr createList(int64_t colorValue, const std::string& name);
  // Stores the list as the caller changed it, stamped as a local edit.
  NotesResult updateList(const TaskList& list);
  // True when the archived state changed (never for a deleted list).
  bool setListArchived(const std::string& listId, bool archived);
  // Numbers the lists 0, 1, 2 ... in this order.
  void reorderLists(const std::vector<NoteListPtr>& lists);
  // Adds the address exactly as given; nothing is stored when the list already holds it.
  NotesResult shareList(const std::string& listId, const std::string& email);
  NotesResult unshareList(const std::string& listId, const std::string& email);
  // Removes every note of the list for good (and the pictures no other note names) and leaves a
  // tombstone of the list only, so nothing of the notes is sent.
  NotesResult leaveSharedList(const std::string& listId);
  // Tombstones the list and its live notes at one instant; the notes go to the trash.
  NotesResult deleteList(const std::string& listId);

  NoteTagPtr createTag(int64_t colorValue, const std::string& name);
  NotesResult updateTag(const TaskTag& tag);
  // Tombstones the tag and takes it off the live notes.
  NotesResult deleteTag(const std::string& tagId);

  struct NewNote {
    std::string contentJson{};
    TaskImportance importance = TaskImportance::none;
    std::string listId{};
    std::optional<std::string> projectId{};
    std::vector<std::string> tagIds{};
    std::string title{};
  };
  NotePtr createNote(const NewNote& note);
  // Stores the note as given: the caller made the new version (copyWith stamps it).
  NotesResult updateNote(NotePtr note);
  // A tombstone: the note goes to the trash. "Note not found" when there is none.
  NotesResult deleteNote(const std::string& noteId);
  // Numbers the notes 0, 1, 2 ... in this order (notes of several lists count together).
  void reorderNotes(const std::vector<NotePtr>& notes);
  // The place after every note the list has ever held, tombstones included. Renumbers the list
  // once that reaches the top.
  int64_t nextNoteSortOrder(const std::string& listId);
  void clearProjectReferences(const std::string& projectId);

  // The trash: tombstoned notes but those of revoked shared lists, newest deletion first.
  std::vector<NotePtr> getDeleted() const;
  // Undeletes the note (and its deleted list first); false when there is nothing to restore.
  bool restoreDeleted(const std::string& noteId);
  // Removes a tombstoned note for good, with the pictures no other note names.
  bool purgeDeleted(const std::string& noteId);

  // The sign-out wipe: empty boxes and sync state; which notes are open in an editor stays.
  Task<void> clearLocalData();
  // Removes synced tombstones past retention (and their picture files once nothing names them)
  // and subtasks deleted before the retention period.
  void pruneDeletedData(const DateTime& now);
  // Deletes the files of the notes picture folder that no note names and that were not touched
  // for 30 days; answers how many went. Nothing while an inlined picture still waits for upload.
  Task<int> deleteUnreferencedImageFiles();

  // The note editor's notices: a note open in an editor is never rewritten in the background.
  void noteOpenedInEditor(const std::string& noteId);
  void noteClosedInEditor(const std::string& noteId);
  // Records that this device put the picture at `absolutePath` into the note; only such pictures
  // outside the managed folder are ever read (a path that arrived from elsewhere could name any
  // private file).
  void rememberImageInsertedHere(const std::string& noteId, const std::string& absolutePath);
  // The editor's request: moves the note's local pictures into its body without a budget and
  // answers the replacements; nothing for a synced note before this session's first notes pass.
  Task<ImageReplacements> inlineLocalImages(std::string noteId);
  // The background step at the end of a pass; answers the number of notes changed.
  Task<int> inlineAllLocalImages(SyncCancellationTest isCancelled);

  // Notes held back because their body is too large to sync or the server refused them.
  std::shared_ptr<const std::set<std::string>> tooLargeNoteIds() const { return tooLargeNoteIds_; }
  bool isNoteTooLargeToSync(const std::string& noteId) const {
    return tooLargeNoteIds_->contains(noteId);
  }
  // A notes pass has finished its exchanges in this process.
  bool hasPulledNotes() const { return hasSyncedThisSession_; }

  // The records of this module that wait for the upload (a sign-out would lose them).
  size_t pendingUploadCount() const;
  // One notes sync pass with "api/sync/notes"; answers the new cursor.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");

  void setImageEncoderForTesting(ImageEncoder encoder) { encoder_ = std::move(encoder); }
  // The digest of the note's body, from the cache while the note is unchanged.
  NoteBodyDigest bodyDigestOf(const Note& note);

 private:
  struct SeenInPass {
    std::set<std::string> lists;
    std::set<std::string> tags;
    std::set<std::string> notes;
  };
  struct NoteState {
    DateTime updatedAt;
    int64_t version = 0;
  };
  struct DigestedBody {
    int64_t version = 0;
    DateTime updatedAt;
    size_t size = 0;
    NoteBodyDigest digest;
  };
  struct HeldNote {
    NotePtr note;
    NoteBodyDigest digest;
  };
  struct PendingPushes {
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> heldTombstones;
  };
  struct ExchangeOptions {
    bool answersOnly = false;
    std::vector<std::string> fetchIds{};
    bool withoutBodies = false;
  };
  // One exchange: pushes these notes (and lists and tags, first exchange only) and applies every
  // reply page.
  struct ExchangeRequest {
    std::string token;
    std::optional<DateTime> cursor;
    std::chrono::milliseconds timeout{};
    SyncCancellationTest isCancelled;
    OrderedJson listRows = OrderedJson::array();
    std::vector<std::string> pushIds{};
    SeenInPass* seen = nullptr;
    OrderedJson tagRows = OrderedJson::array();
    std::string tokenType;
    ExchangeOptions options{};
    // The pass's: every page and fetch of it ends with the pass.
    ExchangeBounds bounds{};
  };
  struct ExchangeResult {
    std::optional<DateTime> cursor;
    bool paged = false;
    int pages = 0;
  };
  // What one exchange remembers while its pages are applied.
  struct ExchangeState;
  struct ConvertedSources {
    std::set<std::string> sources;
    int64_t version = 0;
  };
  struct Inlined {
    int64_t bytes = 0;
    ImageReplacements replaced;
  };

  static ManagedFileService& defaultFiles();
  vurn::BoxImpl& notesBox() const;
  std::vector<NotePtr> allNotes() const;
  void putNote(const NotePtr& note);
  PreferenceStore& preferences() const;
  bool isPrivateList(const std::string& listId) const;
  bool isRevokedSharedList(const std::string& listId) const;
  int deleteImageFilesNoLongerReferenced(const std::set<std::string>& candidates);
  void resetNoteSyncState();
  using Forget = ModuleStore<Note>::Forget;
  // Gathers the managed pictures of the notes that go, to delete once nothing names them.
  static Forget collectingPictures(std::set<std::string>& paths);

  // The exchange (notes_sync.cc).
  bool isHeldBack(const Note& note) const;
  bool hasValidDigest(const Note& note) const;
  PendingPushes pendingNotePushes();
  Task<std::vector<HeldNote>> heldNotes(std::optional<DateTime> cursor,
                                        std::set<std::string> leftOut);
  Task<ExchangeResult> exchangeNotes(ExchangeRequest request);
  void applyRemoteNotes(OrderedJson& rows, const DateTime& marker, ExchangeState& exchange,
                        const SyncCancellationTest& isCancelled);
  void rememberRefusedNotes(const OrderedJson& reply, const ExchangeState& exchange);
  void reconcileFullSnapshot(const SeenInPass& seen, const SyncCancellationTest& isCancelled);

  // Pictures (notes_image_inlining.cc).
  bool mayMoveImagesInBackground(const Note& note) const;
  bool conversionCameBackUndone(const Note& note) const;
  std::optional<std::string> readableImagePath(const std::string& source, const Note& note);
  bool wasInsertedHere(const std::string& noteId, const std::string& path) const;
  Task<Inlined> inlineLocalImagesOf(std::string noteId, std::optional<int64_t> allowance,
                                    bool inBackground, SyncCancellationTest isCancelled);
  void keepConvertedCopies(const std::set<std::string>& sources);

  vurn::VurnImpl& store_;
  ManagedFileService& files_;
  PreferenceStore* preferences_;
  ImageEncoder encoder_;
  ModuleStore<Note> records_;

  std::map<std::string, int> openInEditor_;
  bool hasSyncedThisSession_ = false;
  std::shared_ptr<const std::set<std::string>> tooLargeNoteIds_;
  std::map<std::string, NoteState> refusedNotes_;
  std::unordered_map<std::string, DigestedBody> digestedBodies_;
  std::unordered_map<std::string, DateTime> serverUpdatedAt_;
  std::set<std::string> failedImageSources_;
  std::map<std::string, ConvertedSources> convertedSources_;
  std::map<std::string, std::map<std::string, int>> imageMoveCounts_;
};

// Reads a picture file in pieces: nothing for a path that is not a plain file, refused when it
// is empty or larger than a note picture may start. Blocking; any thread.
struct NoteImageFileRead {
  std::optional<ImageBytes> bytes;
  bool refused = false;
};
NoteImageFileRead readNoteImageFile(const std::string& absolutePath);

// A file modification time for the instant (the sweep compares file ages with the app's clock).
std::filesystem::file_time_type noteFileTimeOf(const DateTime& time);

}  // namespace quorvel
