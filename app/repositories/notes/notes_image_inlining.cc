// Local picture files of note bodies turned into inline data, a bounded amount per sync pass, so
// that the next pass uploads them inside the body.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/common/files/path_text.h"
#include "app/common/note_body/note_images.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

namespace {

// One background run moves at most this much picture data, and starts a note only while half of
// it is left.
constexpr int64_t kBackgroundAllowance = 2'097'152;
// Tested before each note and again before each picture of it. With 2,097,152 bytes allowed, a run
// that has used 1,048,576 may still start another picture; one byte more and it stops.
constexpr int64_t kSmallestUsefulAllowance = 1'048'576;
// Inline picture bytes one note may carry after a conversion.
constexpr int64_t kMostInlineImageBytes = 8'388'608;
constexpr int64_t kLargestImageFile = 41'943'040;
constexpr size_t kReadPiece = 262'144;
// After this many background conversions of one source in one synced note that the server
// answered with the old body, the source stays a file.
constexpr int kMostMovesOfOneSource = 3;

}  // namespace

// An empty result means missing or unreadable for now, and the caller may try again. The second
// field set to true means refused for its size, after which the caller gives the source up.
NoteImageFileRead readNoteImageFile(const std::string& absolutePath) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(absolutePath, error)) return {};
  const int fd = ::open(absolutePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    debugLog("Note image " + absolutePath + " could not be read: " + std::strerror(errno));
    return {};
  }
  struct stat info {};
  // The path was tested before opening because opening a FIFO can block. The descriptor is tested
  // again because the path may name another file by now.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  if (info.st_size < 1 || info.st_size > kLargestImageFile) {
    ::close(fd);
    return {std::nullopt, true};
  }
  ImageBytes bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  // One byte more than the limit may be read, 41,943,041 in all. Reaching that count is how a file
  // that grew after fstat is noticed.
  const auto most = static_cast<size_t>(kLargestImageFile) + 1;
  while (bytes.size() <= static_cast<size_t>(kLargestImageFile)) {
    const size_t want = std::min(kReadPiece, most - bytes.size());
    const size_t at = bytes.size();
    bytes.resize(at + want);
    const ssize_t got = ::read(fd, bytes.data() + at, want);
    if (got < 0) {
      // A signal interrupted the read before it brought data: the space added for this piece is
      // taken back and the read repeated.
      if (errno == EINTR) {
        bytes.resize(at);
        continue;
      }
      // Saved first, because close may overwrite errno.
      const int failure = errno;
      ::close(fd);
      debugLog("Note image " + absolutePath + " could not be read: " + std::strerror(failure));
      return {};
    }
    bytes.resize(at + static_cast<size_t>(got));
    if (got == 0) break;
  }
  ::close(fd);
  if (bytes.empty() || bytes.size() > static_cast<size_t>(kLargestImageFile)) {
    // The file shrank to nothing or grew past the limit while it was read.
    return {std::nullopt, true};
  }
  return {std::move(bytes), false};
}

// True when a source already converted in this version of the note is in its body again as a file.
// A record made for another version does not count, so a note with a new version may be converted
// afresh.
bool NotesRepository::conversionCameBackUndone(const Note& note) const {
  auto found = convertedSources_.find(note.id);
  if (found == convertedSources_.end() || found->second.version != note.version) return false;
  for (const auto& source : localNoteImageSources(note.contentJson)) {
    if (found->second.sources.contains(source)) return true;
  }
  return false;
}

bool NotesRepository::mayMoveImagesInBackground(const Note& note) const {
  if (openInEditor_.contains(note.id)) return false;
  if (isRevokedSharedList(note.listId)) return false;
  // A note that was never synced cannot have been answered with an old body, so the remaining
  // tests do not apply to it.
  if (!note.syncedAt) return true;
  if (hasPendingSync(note)) return false;
  return !conversionCameBackUndone(note);
}

std::optional<std::string> NotesRepository::readableImagePath(const std::string& source,
                                                              const Note& note) {
  if (isManagedNoteImagePath(source)) {
    std::string resolved = files_.resolvePath(withForwardSlashes(source));
    if (resolved.empty()) return std::nullopt;
    return resolved;
  }
  const std::string path = withForwardSlashes(source);
  if (path.starts_with("//")) return std::nullopt;
  if (!path.starts_with("/") && !isDriveLetterPath(path)) return std::nullopt;
  // Refused before the path is compared with the store, since a parent segment can lead out of the
  // folder that the path seems to lie in.
  if (hasParentSegment(path)) return std::nullopt;
  const std::string stored = files_.toStoredPath(path);
  if (stored == path) {
    // Outside the managed store: only a picture this device put into this note, and only in a
    // list nobody else writes to. A path that came with a synced body could name any file.
    if (!isPrivateList(note.listId) || !wasInsertedHere(note.id, source)) return std::nullopt;
    if (!std::filesystem::path(path).is_absolute()) return std::nullopt;
    return path;
  }
  // The file lies in the managed store but is not a note picture, so it is not read either.
  if (!isManagedNoteImagePath(stored)) return std::nullopt;
  std::string resolved = files_.resolvePath(stored);
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

// Sets the modification time of the moved pictures' files to now. Files outside the managed store
// are left untouched, and a failure is only logged, because the note has already been stored.
void NotesRepository::keepConvertedCopies(const std::set<std::string>& sources) {
  const auto now = noteFileTimeOf(DateTime::now());
  for (const auto& source : sources) {
    const std::string stored =
        isManagedNoteImagePath(source) ? withForwardSlashes(source) : files_.toStoredPath(source);
    if (!isManagedNoteImagePath(stored)) continue;
    const std::string resolved = files_.resolvePath(stored);
    if (resolved.empty()) continue;
    std::error_code error;
    std::filesystem::last_write_time(resolved, now, error);
    if (error) debugLog("Note image " + source + " could not be stamped: " + error.message());
  }
}

Task<NotesRepository::ImageReplacements> NotesRepository::inlineLocalImages(std::string noteId) {
  NotePtr note = getNote(noteId);
  // A note that was synced before has to wait until this session has synced once; one that was
  // never synced can be converted at once.
  if (!note || (note->syncedAt && !hasSyncedThisSession_)) co_return ImageReplacements{};
  SyncCancellationTest never;
  Inlined result = co_await inlineLocalImagesOf(std::move(noteId), std::nullopt, false, never);
  co_return std::move(result.replaced);
}

Task<int> NotesRepository::inlineAllLocalImages(SyncCancellationTest isCancelled) {
  // The ids are gathered first, because a conversion suspends and puts notes into the same box
  // that forEach is walking.
  std::vector<std::string> candidates;
  notesBox().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto note = value.as<Note>();
    if (note && hasLocalNoteImageFiles(note->contentJson) && mayMoveImagesInBackground(*note)) {
      candidates.push_back(note->id);
    }
  });
  int64_t allowance = kBackgroundAllowance;
  int changed = 0;
  for (const auto& id : candidates) {
    if (isCancelled && isCancelled()) break;
    if (allowance < kSmallestUsefulAllowance) break;
    Inlined result = co_await inlineLocalImagesOf(id, allowance, true, isCancelled);
    allowance -= result.bytes;
    if (!result.replaced.empty()) ++changed;
  }
  co_return changed;
}

// Works in two phases. The first reads and encodes the pictures and suspends for each of them,
// without changing the note. The second fetches the note again, replaces the sources in its
// current body and stores it without suspending in between, so edits made during the first phase
// are kept.
Task<NotesRepository::Inlined> NotesRepository::inlineLocalImagesOf(
    std::string noteId, std::optional<int64_t> allowance, bool inBackground,
    SyncCancellationTest isCancelled) {
  NotePtr note = getNote(noteId);
  if (!note) co_return Inlined{};
  const std::vector<std::string> sources = localNoteImageSources(note->contentJson);
  if (sources.empty()) co_return Inlined{};
  files_.init();
  // With 8,000,000 picture bytes already in the body, 388,608 are left, and a picture encoded to
  // 400,000 is refused below. The value is negative when the body is over the limit already, and
  // then no picture fits.
  int64_t room = kMostInlineImageBytes - noteImageBytesIn(note->contentJson);
  int64_t used = 0;
  ImageReplacements replaced;
  ImageEncoder encode = encoder_;
  if (!encode) {
    encode = [](ImageBytes bytes) { return encodeNoteImage(std::move(bytes)); };
  }

  for (const auto& source : sources) {
    if (failedImageSources_.contains(source)) continue;
    // Only background runs are held back by the move count; a direct call through
    // inlineLocalImages still tries the source.
    if (inBackground) {
      auto counts = imageMoveCounts_.find(noteId);
      if (counts != imageMoveCounts_.end()) {
        auto count = counts->second.find(source);
        if (count != counts->second.end() && count->second >= kMostMovesOfOneSource) continue;
      }
    }
    // This ends the loop instead of skipping one source, since the allowance is shared by all of
    // them. Pictures converted so far are still applied.
    if (allowance && *allowance - used < kSmallestUsefulAllowance) break;
    std::optional<std::string> path = readableImagePath(source, *note);
    if (!path) continue;
    // A named job: GCC 12 destroys temporaries of a co_await expression twice.
    auto read = [path = *path] { return readNoteImageFile(path); };
    NoteImageFileRead file = co_await runOnWorker(std::move(read));
    if (file.refused) {
      failedImageSources_.insert(source);
      continue;
    }
    if (!file.bytes) continue;  // missing or unreadable for now: tried again later

    NoteImageEncoding encoding;
    try {
      ImageBytes bytes = std::move(*file.bytes);
      encoding = co_await encode(std::move(bytes));
    } catch (const std::exception& error) {
      debugLog("Note image " + source + " could not be converted: " + error.what());
      failedImageSources_.insert(source);
      continue;
    }
    if (!encoding.dataUri) {
      failedImageSources_.insert(source);
      continue;
    }
    if (encoding.imageBytes > room) {
      failedImageSources_.insert(source);
      continue;
    }
    room -= encoding.imageBytes;
    used += encoding.imageBytes;
    replaced[source] = std::move(*encoding.dataUri);
  }
  if (replaced.empty()) co_return Inlined{};
  // Nothing has been stored up to here, so a cancelled run just drops its work.
  if (isCancelled && isCancelled()) co_return Inlined{};

  // The files took a while: apply the change to the note as it is now.
  NotePtr current = getNote(noteId);
  if (!current) co_return Inlined{};
  // While the files were read, the note may have been opened in the editor or edited, so the
  // conditions are tested again.
  if (inBackground && !mayMoveImagesInBackground(*current)) co_return Inlined{};
  std::string body = replaceNoteImageSources(current->contentJson, replaced);
  if (body == current->contentJson) co_return Inlined{};
  // Measured again on the final body: the room was counted on the note as it was before the wait,
  // and the sync limit applies to the whole text. When the result is too large, none of the
  // replacements is kept.
  if (noteImageBytesIn(body) > kMostInlineImageBytes || isNoteBodyTooLargeToSync(body)) {
    for (const auto& [source, uri] : replaced) failedImageSources_.insert(source);
    co_return Inlined{};
  }

  auto copy = std::make_shared<Note>(*current);
  copy->contentJson = std::move(body);
  // One millisecond past the old stamp instead of the present time, so that an edit made later
  // than that still has the newer stamp.
  copy->updatedAt = current->updatedAt.add(std::chrono::milliseconds(1));
  // The version stays: this is the same content, only carried differently. Pending either way.
  if (current->syncedAt && !isNewerThanSynced(copy->updatedAt, *current->syncedAt)) {
    // With updatedAt at 1000 and syncedAt at 5000 the copy is stamped 1001, which would pass for
    // synced. Moving syncedAt back to 1000 makes the change pending.
    copy->syncedAt = current->updatedAt;
  }
  putNote(copy);

  std::set<std::string> movedSources;
  for (const auto& [source, uri] : replaced) movedSources.insert(source);
  if (current->syncedAt) {
    ConvertedSources entry{{}, current->version};
    auto previous = convertedSources_.find(noteId);
    // Within one version the sources of earlier runs are kept and the new ones added; a new
    // version starts an empty record.
    if (previous != convertedSources_.end() && previous->second.version == current->version) {
      entry.sources = previous->second.sources;
    }
    entry.sources.insert(movedSources.begin(), movedSources.end());
    convertedSources_[noteId] = std::move(entry);
    // These counts are not tied to the version, so they go on adding up after convertedSources_
    // has started over.
    for (const auto& source : movedSources) ++imageMoveCounts_[noteId][source];
  }
  keepConvertedCopies(movedSources);
  co_return Inlined{used, std::move(replaced)};
}

}  // namespace quorvel
