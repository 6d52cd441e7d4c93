// The paged notes exchange: which notes go up in which batches, which bodies are declared as
// known, and how reply pages are applied.
#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <utility>

#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/common/note_body/note_images.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_exchange.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/notes/note_sync_rows.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr int64_t kPageLimitBytes = 4'194'304;
constexpr int kMostPages = 20'000;
constexpr size_t kFetchSlice = 100;
constexpr size_t kHeldTombstoneSlice = 500;
// Measured in UTF-16 units plus kPushCostOverhead for each note, not in bytes on the wire. The
// overhead makes many tiny notes count too: 1000 empty ones cost 1,024,000.
constexpr int64_t kPassCostLimit = 16'777'216;
constexpr int64_t kPushCostOverhead = 1024;
constexpr size_t kShortestDeclaredBody = 4096;
constexpr size_t kMostHeldNotes = 2000;
// Digest work that goes to a worker rather than the UI thread.
constexpr int64_t kDigestWorkBetweenPauses = 4'194'304;
constexpr std::chrono::milliseconds kFollowUpTimeout = 30s;
constexpr std::chrono::milliseconds kStallTimeout = 30s;

CommonRepositoryException invalidResponse() {
  return CommonRepositoryException("The backend returned an invalid response.",
                                   "invalidBackendResponse");
}

// A missing key or a reply that is not an object gives a shared null, so callers can test the type
// without looking for the key first. Otherwise the reference points into `body` and is valid only
// as long as that value is.
const OrderedJson& replyMember(const OrderedJson& body, std::string_view key) {
  static const OrderedJson kNull;
  if (!body.is_object()) return kNull;
  auto found = body.find(std::string(key));
  return found == body.end() ? kNull : *found;
}

// Strict on purpose of type: a number 1 or the text "true" counts as false.
bool isTrue(const OrderedJson& value) { return value.is_boolean() && value.get<bool>(); }

// The row names the revision the device holds (rows carry milliseconds).
bool sameRevision(const Note& local, const Note& row) {
  return local.version == row.version &&
         local.updatedAt.millisecondsSinceEpoch() == row.updatedAt.millisecondsSinceEpoch();
}

OrderedJson knownNoteEntry(const std::string& id, int64_t bytes, uint32_t crc32) {
  OrderedJson entry = OrderedJson::object();
  entry["id"] = id;
  entry["bytes"] = bytes;
  entry["crc32"] = crc32;
  return entry;
}

// The last slice takes what is left: 250 items with size 100 give 100, 100 and 50. No items give
// no slices. The size must be above zero, or the loop would not advance.
template <typename T>
std::vector<std::vector<T>> slicesOf(const std::vector<T>& items, size_t size) {
  std::vector<std::vector<T>> slices;
  for (size_t start = 0; start < items.size(); start += size) {
    slices.emplace_back(
        items.begin() + static_cast<std::ptrdiff_t>(start),
        items.begin() + static_cast<std::ptrdiff_t>(std::min(start + size, items.size())));
  }
  return slices;
}

}  // namespace

// Lives for one exchange and is shared by all its pages. It links what went out with what the
// replies say about it, so that a row without a text can still be given the right one.
struct NotesRepository::ExchangeState {
  // Bodies this exchange sent, declared or asked for, by note id.
  std::unordered_map<std::string, NotePtr> remembered;
  // Tombstones that went up without their text; applyRemoteNotes() keeps the local text when the
  // server confirms them.
  std::set<std::string> sentWithoutBody;
  // The revisions as they were sent. A refusal is recorded against these, not against the note as
  // it stands when the reply arrives.
  std::map<std::string, NoteState> sent;
  bool isFetch = false;
  // Ids whose bodies the server left out and that differ here; absent in a fetch exchange.
  std::optional<std::vector<std::string>> fetchQueue;
  // Keeps an id from entering fetchQueue twice when it appears on more than one page.
  std::set<std::string> queued;
};

// ---- Digests, pushes and held notes

bool NotesRepository::hasValidDigest(const Note& note) const {
  // A cached digest counts only while version, body size and update time all match the note. The
  // size is cheap to compare and catches a changed text without hashing it.
  auto found = digestedBodies_.find(note.id);
  return found != digestedBodies_.end() && found->second.version == note.version &&
         found->second.size == note.contentJson.size() &&
         found->second.updatedAt.isAtSameMomentAs(note.updatedAt);
}

NoteBodyDigest NotesRepository::bodyDigestOf(const Note& note) {
  if (hasValidDigest(note)) return digestedBodies_.at(note.id).digest;
  NoteBodyDigest digest = noteBodyDigest(note.contentJson);
  digestedBodies_[note.id] =
      DigestedBody{note.version, note.updatedAt, note.contentJson.size(), digest};
  return digest;
}

// The size is judged on the current text, while a refusal holds for one revision only: a new
// version or update time lets the note be tried again.
bool NotesRepository::isHeldBack(const Note& note) const {
  if (isNoteBodyTooLargeToSync(note.contentJson)) return true;
  auto refused = refusedNotes_.find(note.id);
  return refused != refusedNotes_.end() && refused->second.version == note.version &&
         refused->second.updatedAt.isAtSameMomentAs(note.updatedAt);
}

// Sorts the pending notes into those that may go up and those held back, and rebuilds
// tooLargeNoteIds_ on the way. The result holds ids only; exchangeNotes() reads each note again
// when its batch is sent.
NotesRepository::PendingPushes NotesRepository::pendingNotePushes() {
  struct Candidate {
    std::string id;
    int64_t length;
  };
  PendingPushes pushes;
  std::set<std::string> held;
  auto heldLive = std::make_shared<std::set<std::string>>();
  std::vector<Candidate> candidates;
  notesBox().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto note = value.as<Note>();
    if (!note || !hasPendingSync(*note)) return;
    if (isHeldBack(*note)) {
      held.insert(note->id);
      // A held tombstone can still go up without its text, so it is listed apart. A held live note
      // is only reported through tooLargeNoteIds_.
      if (note->deletedAt) {
        pushes.heldTombstones.push_back(note->id);
      } else {
        heldLive->insert(note->id);
      }
      return;
    }
    candidates.push_back({note->id, static_cast<int64_t>(utf16Length(note->contentJson))});
  });
  // Forgets refusals of notes that are no longer held back, for instance because they were edited,
  // synced or removed since.
  std::erase_if(refusedNotes_, [&](const auto& entry) { return !held.contains(entry.first); });
  tooLargeNoteIds_ = std::move(heldLive);

  // Shortest bodies first, so when the pass reaches its cost limit the long ones are what waits.
  // Notes of equal length keep the order of the box.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.length < b.length; });
  const std::function<int64_t(const Candidate&)> costOf = [](const Candidate& candidate) {
    return candidate.length + kPushCostOverhead;
  };
  int64_t taken = 0;
  for (const auto& batch : batchBySize(candidates, costOf)) {
    // Checked before a batch is taken, so the first one goes whatever it costs and the last may
    // overshoot. With batches of 10,000,000 each, two go: the total is below 16,777,216 after the
    // first and above it after the second. The third stays pending for a later pass.
    if (!pushes.batches.empty() && taken >= kPassCostLimit) break;
    std::vector<std::string> ids;
    ids.reserve(batch.size());
    for (const auto& candidate : batch) {
      taken += costOf(candidate);
      ids.push_back(candidate.id);
    }
    pushes.batches.push_back(std::move(ids));
  }
  return pushes;
}

Task<std::vector<NotesRepository::HeldNote>> NotesRepository::heldNotes(
    std::optional<DateTime> cursor, std::set<std::string> leftOut) {
  struct Qualified {
    NotePtr note;
    size_t length;
  };
  // Picks the synced notes whose bodies are worth declaring, so that the server can answer
  // "unchanged" instead of sending a long text again.
  std::vector<Qualified> qualified;
  notesBox().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto note = value.as<Note>();
    // UTF-16 never takes more units than UTF-8 takes bytes: short texts need no count.
    if (!note || !note->syncedAt || note->contentJson.size() < kShortestDeclaredBody) return;
    // Notes pushed with their bodies are skipped here and declared on the follow-up pages instead.
    // Other pending notes carry local changes that are not in this request.
    if (leftOut.contains(note->id) || hasPendingSync(*note)) return;
    if (note->deletedAt && isNoteBodyTooLargeToSync(note->contentJson)) return;
    // With a cursor, a note is declared if its last known server time is after it, or if it was
    // synced at or after it. For a cursor of 10:00, a note synced at 09:00 with no later server
    // time is left out; one synced at 10:00 is kept. Without a cursor this test is skipped.
    if (cursor) {
      auto server = serverUpdatedAt_.find(note->id);
      const bool changedOnServer =
          server != serverUpdatedAt_.end() && server->second.isAfter(*cursor);
      if (!changedOnServer && note->syncedAt->isBefore(*cursor)) return;
    }
    const size_t length = utf16Length(note->contentJson);
    // The byte test above lets some short texts through: 4500 bytes of three-byte characters are
    // 1500 units and are dropped here.
    if (length < kShortestDeclaredBody) return;
    qualified.push_back({std::move(note), length});
  });
  // Longest first, so the cut to kMostHeldNotes drops the shortest bodies, where resending costs
  // least.
  std::stable_sort(qualified.begin(), qualified.end(),
                   [](const Qualified& a, const Qualified& b) { return a.length > b.length; });
  if (qualified.size() > kMostHeldNotes) qualified.resize(kMostHeldNotes);

  std::vector<HeldNote> held;
  held.reserve(qualified.size());
  std::vector<size_t> uncached;
  int64_t work = 0;
  for (size_t i = 0; i < qualified.size(); ++i) {
    const Note& note = *qualified[i].note;
    if (hasValidDigest(note)) {
      held.push_back({qualified[i].note, bodyDigestOf(note)});
      continue;
    }
    // The empty digest holds the place, and `uncached` keeps its index, so digests computed later
    // land beside the right note and the order stays.
    held.push_back({qualified[i].note, {}});
    uncached.push_back(i);
    work += static_cast<int64_t>(qualified[i].length);
  }
  if (work >= kDigestWorkBetweenPauses) {
    // Many large bodies to hash: away from the UI thread, so the interface keeps drawing. The
    // notes are read-only records; later edits are kept by the local-wins rule.
    std::vector<NotePtr> notes;
    for (size_t i : uncached) notes.push_back(held[i].note);
    // The lambda owns pointers to the notes, so the texts stay alive even if the box replaces a
    // record while the worker runs.
    auto hash = [notes = std::move(notes)] {
      std::vector<NoteBodyDigest> computed;
      computed.reserve(notes.size());
      for (const auto& note : notes) computed.push_back(noteBodyDigest(note->contentJson));
      return computed;
    };
    std::vector<NoteBodyDigest> digests = co_await runOnWorker(std::move(hash));
    for (size_t k = 0; k < uncached.size(); ++k) {
      HeldNote& entry = held[uncached[k]];
      entry.digest = digests[k];
      // Cached under the revision that was hashed. If the note was edited during the wait,
      // hasValidDigest() rejects the entry by its version, size or time.
      digestedBodies_[entry.note->id] = DigestedBody{entry.note->version, entry.note->updatedAt,
                                                     entry.note->contentJson.size(), digests[k]};
    }
  } else {
    for (size_t i : uncached) held[i].digest = bodyDigestOf(*held[i].note);
  }
  co_return held;
}

// ---- The pass

// Notes held back as too large count too: they have not reached the server either.
size_t NotesRepository::pendingUploadCount() const { return countPendingSync(records_); }

// Runs the steps of a pass one after another: first exchange with lists, tags and the first batch,
// catch-up after a paged full resync, held tombstones, remaining batches, reconciliation,
// pictures. passCursor moves along with the replies and is the answer. Cancellation is checked
// between the steps, and what was already applied stays.
Task<DateTime> NotesRepository::synchronize(std::string token, std::optional<DateTime> cursor,
                                            bool fullResync, SyncCancellationTest isCancelled,
                                            std::string tokenType) {
  ensureSyncNotCancelled(isCancelled);
  PendingPushes pushes = pendingNotePushes();
  SeenInPass seen;
  // A null cursor asks for everything, and it also makes heldNotes() consider all synced notes.
  if (fullResync) cursor.reset();

  OrderedJson lists = pendingSyncRows(records_.lists, taskListToSyncRow);
  OrderedJson tags = pendingSyncRows(records_.tags, taskTagToSyncRow);

  // Every exchange of the pass shares these; each call below fills in the rest. Requests are
  // named locals: see task.h on temporaries in a co_await expression.
  ExchangeRequest base{.token = token,
                       .cursor = cursor,
                       .timeout = syncRequestTimeout(fullResync),
                       .isCancelled = isCancelled,
                       .seen = &seen,
                       .tokenType = tokenType,
                       .bounds = syncPassBounds(isCancelled, kPagedSyncPassTimeLimit)};
  ExchangeRequest firstRequest = base;
  firstRequest.listRows = std::move(lists);
  firstRequest.tagRows = std::move(tags);
  // With nothing to push the exchange still runs, since it also brings the server's changes.
  if (!pushes.batches.empty()) firstRequest.pushIds = pushes.batches.front();
  ExchangeResult first = co_await exchangeNotes(std::move(firstRequest));
  if (!first.cursor) throw invalidResponse();
  DateTime passCursor = *first.cursor;
  // Changed after firstRequest was copied, so only the exchanges that follow get the shorter
  // limit.
  base.timeout = kFollowUpTimeout;

  if (fullResync && first.pages > 1) {
    // Changes made on the server while the pages were read.
    ensureSyncNotCancelled(isCancelled);
    ExchangeRequest catchUpRequest = base;
    catchUpRequest.cursor = passCursor;
    ExchangeResult catchUp = co_await exchangeNotes(std::move(catchUpRequest));
    if (catchUp.cursor) passCursor = *catchUp.cursor;
  }
  // Tombstones without text need the answers_only form, which is used only once the server has
  // shown that it pages. Their replies do not move passCursor.
  if (first.paged) {
    for (auto& slice : slicesOf(pushes.heldTombstones, kHeldTombstoneSlice)) {
      ensureSyncNotCancelled(isCancelled);
      ExchangeRequest tombstones = base;
      tombstones.cursor = passCursor;
      tombstones.pushIds = std::move(slice);
      tombstones.options = ExchangeOptions{.answersOnly = true, .withoutBodies = true};
      co_await exchangeNotes(std::move(tombstones));
    }
  }
  for (size_t i = 1; i < pushes.batches.size(); ++i) {
    ensureSyncNotCancelled(isCancelled);
    ExchangeRequest batch = base;
    batch.cursor = passCursor;
    batch.pushIds = pushes.batches[i];
    // With a paging server the later batches ask only for the answers to their own rows. Otherwise
    // each one is an ordinary exchange. In both cases a cursor in the reply is where the next
    // batch starts.
    batch.options.answersOnly = first.paged;
    ExchangeResult result = co_await exchangeNotes(std::move(batch));
    if (result.cursor) passCursor = *result.cursor;
  }
  // `seen` is complete only after all exchanges. Run earlier, this step would take a record that a
  // later batch brings for one the server does not have.
  if (fullResync) {
    ensureSyncNotCancelled(isCancelled);
    reconcileFullSnapshot(seen, isCancelled);
  }
  hasSyncedThisSession_ = true;

  ensureSyncNotCancelled(isCancelled);
  // The exchanges are complete by now, so a failure while moving pictures is logged and the cursor
  // is still handed back; otherwise the next pass would repeat the whole pull.
  try {
    co_await inlineAllLocalImages(isCancelled);
  } catch (const std::exception& error) {
    debugLog(std::string("Moving note images in failed: ") + error.what());
  }
  co_return passCursor;
}

// Builds the request from the ids, posts it, applies each reply page before asking for the next,
// and finally fetches the bodies that were left out by calling itself. The request is taken by
// value, so the references below stay valid across the waits.
Task<NotesRepository::ExchangeResult> NotesRepository::exchangeNotes(ExchangeRequest request) {
  const std::string& token = request.token;
  const std::optional<DateTime>& cursor = request.cursor;
  const SyncCancellationTest& isCancelled = request.isCancelled;
  const std::string& tokenType = request.tokenType;
  const ExchangeOptions& options = request.options;
  // Has to be set by the caller: the default is null, and the page loop writes through it.
  SeenInPass* seen = request.seen;
  ExchangeState state;
  state.isFetch = !options.fetchIds.empty();
  // A fetch exchange has no queue of its own, so it cannot start further fetches and the recursion
  // ends after one level.
  if (!state.isFetch) state.fetchQueue.emplace();

  OrderedJson rows = OrderedJson::array();
  int64_t uploadSize = 0;
  std::set<std::string> pushedWithBodies;
  std::vector<NotePtr> pushedNotes;
  for (const auto& id : request.pushIds) {
    NotePtr note = getNote(id);
    // The ids were collected before earlier waits. A note that has since been removed or synced is
    // passed over.
    if (!note || !hasPendingSync(*note)) continue;
    OrderedJson row = noteToSyncRow(*note);
    if (options.withoutBodies) {
      // Looked at again for the same reason: a note restored from the trash or no longer held back
      // must not go up without its text.
      if (!note->deletedAt || !isHeldBack(*note)) continue;
      row.erase("content_json");
      state.sentWithoutBody.insert(id);
    } else {
      uploadSize += static_cast<int64_t>(utf16Length(note->contentJson));
      pushedWithBodies.insert(id);
      pushedNotes.push_back(note);
      // Keeps the text as it went out. If the server answers "unchanged", this is the text it
      // means, even when the note is edited in the meantime.
      state.remembered[id] = note;
    }
    rows.push_back(std::move(row));
    state.sent[id] = NoteState{note->updatedAt, note->version};
  }

  OrderedJson known = OrderedJson::array();
  if (!options.answersOnly) {
    std::vector<HeldNote> held = co_await heldNotes(cursor, pushedWithBodies);
    for (auto& entry : held) {
      known.push_back(knownNoteEntry(entry.note->id, entry.digest.bytes, entry.digest.crc32));
      state.remembered[entry.note->id] = std::move(entry.note);
    }
  }
  for (const auto& id : options.fetchIds) {
    NotePtr note = getNote(id);
    if (!note) {
      // The note is gone from the store. A length of -1 cannot equal that of a real body, so the
      // id is still listed but matches nothing.
      known.push_back(knownNoteEntry(id, -1, 0));
      continue;
    }
    NoteBodyDigest digest = bodyDigestOf(*note);
    known.push_back(knownNoteEntry(id, digest.bytes, digest.crc32));
    state.remembered[id] = std::move(note);
  }
  // Nothing to push or fetch, so no request is made. The missing cursor leaves the caller's
  // passCursor as it was.
  if (options.answersOnly && rows.empty() && options.fetchIds.empty()) {
    co_return ExchangeResult{std::nullopt, true, 0};
  }

  OrderedJson body = OrderedJson::object();
  body["cursor"] = cursor ? OrderedJson(*toIsoString(cursor)) : OrderedJson();
  body["lists"] = std::move(request.listRows);
  body["notes"] = std::move(rows);
  body["tags"] = std::move(request.tagRows);
  body["page_limit_bytes"] = kPageLimitBytes;
  // Copied rather than moved, because the follow-up pages declare the same notes again.
  body["known_notes"] = known;
  if (options.answersOnly) body["answers_only"] = true;
  if (!options.fetchIds.empty()) body["fetch_notes"] = options.fetchIds;

  const std::chrono::milliseconds headerTimeout =
      request.timeout +
      std::chrono::duration_cast<std::chrono::milliseconds>(noteSyncUploadAllowance(uploadSize));
  // Each exchange also ends with the pass: a server that pages without end stops there, and a
  // cancelled pass closes the page in flight.
  auto requestOptions = [&](std::chrono::milliseconds headers) {
    return JsonRequestOptions{.bearerToken = token,
                              .stallTimeout = kStallTimeout,
                              .timeout = headers,
                              .tokenType = tokenType,
                              .deadline = headers + kStalledExchangeDeadline,
                              .maxReplyBytes = kSyncPageMaxReplyBytes,
                              .bounds = request.bounds};
  };

  ExchangeResult result;
  std::optional<OrderedJson> pushedDigests;
  std::string path = kSyncPath;
  JsonRequestOptions firstOptions = requestOptions(headerTimeout);
  OrderedJson reply = co_await api().postJson(path, std::move(body), std::move(firstOptions));
  while (true) {
    std::optional<DateTime> replyCursor = parseNullableDateTime(replyMember(reply, "cursor"));
    std::optional<DateTime> syncedAt = parseNullableDateTime(replyMember(reply, "synced_at"));
    // The instant the page's records are stamped with: synced_at if given, else the cursor. Only
    // an answers_only reply may lack a cursor, and it then needs synced_at.
    std::optional<DateTime> marker = syncedAt ? syncedAt : replyCursor;
    if (!marker || (!replyCursor && !options.answersOnly)) throw invalidResponse();
    // Keeps the cursor of the first page. What changes on the server while later pages are read
    // lies after it and comes with the next pull.
    if (!result.cursor) result.cursor = replyCursor;
    if (result.pages == 0) {
      // The presence of the key decides, not its value: a single page with has_more false still
      // marks a paging server. A fetch depends on paging, so a reply without the key is an error
      // there.
      result.paged = reply.is_object() && reply.contains("has_more");
      if (state.isFetch && !result.paged) throw invalidResponse();
    }
    // The pass may have been cancelled during the wait, so this stands before the first write of
    // the page.
    ensureSyncNotCancelled(isCancelled);
    const DateTime pageMarker = clampSyncMarker(*marker);

    applyRemoteListRows(records_, replyMember(reply, "lists"), taskListFromSyncRow, pageMarker,
                        isCancelled);
    applyRemoteTagRows(records_, replyMember(reply, "tags"), taskTagFromSyncRow, pageMarker,
                       isCancelled);
    if (reply.is_object() && reply.contains("notes")) {
      applyRemoteNotes(reply["notes"], pageMarker, state, isCancelled);
    }
    // Collected after the rows are applied. applyRemoteNotes() takes the texts out of the rows but
    // leaves the ids.
    collectSyncRowIds(replyMember(reply, "lists"), seen->lists);
    collectSyncRowIds(replyMember(reply, "tags"), seen->tags);
    collectSyncRowIds(replyMember(reply, "notes"), seen->notes);
    rememberRefusedNotes(reply, state);
    ++result.pages;

    if (!isTrue(replyMember(reply, "has_more"))) break;
    auto nextPage = readNullableString(replyMember(reply, "next_page"));
    // A promised page without a usable token, or more pages than kMostPages, ends the exchange
    // with an error instead of looping. Pages applied so far stay stored.
    if (!replyMember(reply, "next_page").is_string() || !nextPage || result.pages >= kMostPages) {
      throw invalidResponse();
    }
    ensureSyncNotCancelled(isCancelled);
    // Built once, when a second page is needed, so an exchange of one page does not hash the
    // pushed texts. It uses the copies that were sent, not the notes now in the box.
    if (!pushedDigests) {
      // What the server now holds of the bodies pushed above, from the texts that went out.
      pushedDigests = known;
      for (const auto& note : pushedNotes) {
        NoteBodyDigest digest = noteBodyDigest(note->contentJson);
        pushedDigests->push_back(knownNoteEntry(note->id, digest.bytes, digest.crc32));
      }
    }
    OrderedJson next = OrderedJson::object();
    next["page"] = *nextPage;
    next["page_limit_bytes"] = kPageLimitBytes;
    next["known_notes"] = *pushedDigests;
    JsonRequestOptions nextOptions = requestOptions(kFollowUpTimeout);
    reply = co_await api().postJson(path, std::move(next), std::move(nextOptions));
  }

  // Starts after the last page, when all omitted bodies are known. The ids go in slices: 250 of
  // them make three fetches of 100, 100 and 50.
  if (state.fetchQueue && !state.fetchQueue->empty()) {
    const std::optional<DateTime> fetchCursor = result.cursor ? result.cursor : cursor;
    for (auto& slice : slicesOf(*state.fetchQueue, kFetchSlice)) {
      ensureSyncNotCancelled(isCancelled);
      ExchangeRequest fetch{.token = token,
                            .cursor = fetchCursor,
                            .timeout = kFollowUpTimeout,
                            .isCancelled = isCancelled,
                            .seen = seen,
                            .tokenType = tokenType,
                            .options = {.answersOnly = true, .fetchIds = std::move(slice)},
                            .bounds = request.bounds};
      co_await exchangeNotes(std::move(fetch));
    }
  }
  co_return result;
}

// ---- Applying a page

void NotesRepository::applyRemoteNotes(OrderedJson& rows, const DateTime& marker,
                                       ExchangeState& exchange,
                                       const SyncCancellationTest& isCancelled) {
  // For each row: read the id, build the note, let a winning local change stand, choose a body,
  // then store. Rows that are not objects or have no id are skipped, and the rest of the page
  // still applies.
  if (!rows.is_array()) return;
  for (OrderedJson& row : rows) {
    if (!row.is_object()) continue;
    auto id = readSyncRowId(row);
    if (!id) continue;
    NotePtr local = getNote(*id);
    // The body is chosen below: the row's text is moved, not copied.
    std::string rowBody;
    const bool rowHasBody = syncRowBody(row) != nullptr;
    if (rowHasBody) rowBody = std::move(row["content_json"].get_ref<std::string&>());
    auto note = noteFromSyncRow(row, marker, local.get());
    // The moved-from string has no defined content, so it is set to empty to leave the row in a
    // known state.
    if (rowHasBody) row["content_json"] = std::string();
    // A deletion of a note this device does not hold needs no record here.
    if (!local && note->deletedAt) continue;
    // The local version stays pending and goes up with a later push. A pending note that loses is
    // overwritten by the row.
    if (local && hasPendingSync(*local) &&
        localChangeWinsOverRow(local->version, local->updatedAt, note->version, note->updatedAt)) {
      continue;
    }

    const bool unchanged = isTrue(replyMember(row, "content_unchanged"));
    const bool omitted = isTrue(replyMember(row, "content_omitted"));
    std::optional<std::string> body;
    // Both sides are deleted and the text was not sent or is too large to sync, so the local one
    // is kept. The note can then still be restored from the trash with its content.
    if (local && local->deletedAt && note->deletedAt &&
        (exchange.sentWithoutBody.contains(*id) || isNoteBodyTooLargeToSync(local->contentJson))) {
      body = local->contentJson;
    } else if (unchanged) {
      // Taken from what was declared or sent, not from the store, where the text may have changed
      // during the exchange.
      auto remembered = exchange.remembered.find(*id);
      if (remembered != exchange.remembered.end()) body = remembered->second->contentJson;
    } else if (!omitted && rowHasBody) {
      body = std::move(rowBody);
    } else if (!omitted) {
      // A faulty server must not blank the stored body: it stays while the row names the same
      // revision, and is asked for again when the row says it changed.
      debugLog("A note row came without a usable body: " + *id);
      if (local && (exchange.isFetch || note->deletedAt || sameRevision(*local, *note))) {
        body = local->contentJson;
      }
    } else if (local && exchange.isFetch) {
      body = local->contentJson;
    } else if (local) {
      auto bytes = readNullableInt(replyMember(row, "content_bytes"));
      auto crc = readNullableInt(replyMember(row, "content_crc32"));
      if (bytes && crc) {
        const auto units = static_cast<int64_t>(utf16Length(local->contentJson));
        // A cheap test before hashing: one UTF-16 unit takes one to three bytes in UTF-8. A text
        // of 1000 units can be 1000 to 3000 bytes long, so a row that says 3500 cannot match.
        if (*bytes >= units && *bytes <= units * 3) {
          NoteBodyDigest digest = bodyDigestOf(*local);
          if (digest.bytes == *bytes && static_cast<int64_t>(digest.crc32) == *crc) {
            body = local->contentJson;
          }
        }
      }
    }
    // Without a body nothing is written, so the local record stays as it is. The id is queued for
    // a fetch, unless this already is one or the row claimed "unchanged" for a note that was not
    // declared.
    if (!body) {
      if (unchanged) {
        debugLog("A note came back unchanged that was never declared.");
      } else if (exchange.fetchQueue && exchange.queued.insert(*id).second) {
        exchange.fetchQueue->push_back(*id);
      }
      continue;
    }
    note->contentJson = std::move(*body);
    stampSyncedRow(*note, marker);
    ensureSyncNotCancelled(isCancelled);
    putNote(note);
    // The digest belongs to the record just replaced; the next use computes it from the new text.
    digestedBodies_.erase(*id);
    // heldNotes() compares this time with the cursor. A row without it removes the old value,
    // which would describe an earlier revision.
    if (auto serverTime = parseNullableDateTime(replyMember(row, "server_updated_at"))) {
      serverUpdatedAt_[*id] = *serverTime;
    } else {
      serverUpdatedAt_.erase(*id);
    }
  }
}

void NotesRepository::rememberRefusedNotes(const OrderedJson& reply,
                                           const ExchangeState& exchange) {
  const OrderedJson& refused = replyMember(reply, "refused_notes");
  if (!refused.is_array() || refused.empty()) return;
  // Works on a copy and publishes it only if an id was added, so holders of the current set see no
  // change under their hands.
  std::set<std::string> ids = *tooLargeNoteIds_;
  bool grew = false;
  for (const auto& entry : refused) {
    auto id = readSyncRowId(entry);
    if (!id) continue;
    auto sent = exchange.sent.find(*id);
    // A refusal counts only for a note this exchange sent. Recording the revision sent means that
    // an edit made during the request is not held back with it.
    if (sent == exchange.sent.end()) continue;
    refusedNotes_[*id] = sent->second;
    grew |= ids.insert(*id).second;
  }
  if (grew) tooLargeNoteIds_ = std::make_shared<const std::set<std::string>>(std::move(ids));
}

void NotesRepository::reconcileFullSnapshot(const SeenInPass& seen,
                                            const SyncCancellationTest& isCancelled) {
  removeModuleRecordsAfterFullResync(
      records_, seen.lists, seen.tags, seen.notes,
      [this](const Note& note) {
        digestedBodies_.erase(note.id);
        serverUpdatedAt_.erase(note.id);
      },
      isCancelled);
}

}  // namespace quorvel
