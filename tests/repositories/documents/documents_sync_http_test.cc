/*
 * Runs whole sync exchanges for documents against a scripted backend, and at the end checks the
 * row readers on their own. A test puts records into the store, scripts the reply, runs one pass,
 * and then looks at the request that was sent and the records that resulted. New files are
 * uploaded before the pending rows are sent; the rows of the reply are then merged under the
 * conflict rule. A record counts as pending while its updatedAt is later than its syncedAt or it
 * was never synced. Many tests set up exactly that difference.
 */
#include <gtest/gtest.h>

#include "app/repositories/documents/document_sync_rows.h"
#include "app/repositories/sync/sync_exchange.h"
#include "tests/repositories/documents/documents_fixture.h"
#include "tests/support/repository_failure.h"

namespace quorvel::testing::documents_sync_test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

std::string iso(const DateTime& time) { return *toIsoString(time); }

class DocumentsSyncTest : public DocumentsRepositoryTest {
 public:
  // Adds a cursor to each reply, since one without it is refused as a whole. The collections are
  // merged in at the top level, and synced_at is sent only when a test gives it.
  void reply(json collections, std::optional<DateTime> syncedAt = std::nullopt) {
    json body = {{"cursor", "2024-01-01T00:00:00.000Z"}};
    for (auto& [key, value] : collections.items()) body[key] = value;
    if (syncedAt) body["synced_at"] = iso(*syncedAt);
    backend.on("POST", "/api/sync/documents", ScriptedResponse::json(body));
  }
  void sync(bool fullResync = false) {
    awaitTask(repository->synchronize("tok", std::nullopt, fullResync, nullptr));
  }
  // The body of the latest exchange, or a null value when none was sent.
  json sentBody() {
    auto requests = backend.requestsTo("/api/sync/documents");
    return requests.empty() ? json() : requests.back().json();
  }
  // The row the app itself would send, so a test changes just the fields it is about. Going
  // through text turns it into the json type used here.
  static json rowOf(const DocumentItem& document) {
    return json::parse(documentToSyncRow(document).dump());
  }
  void refuseUploads() {
    backend.on("POST", "/api/sync/files/upload-ticket",
               ScriptedResponse::json({{"message", "notFound"}}, 404));
    backend.on("POST", "/api/sync/files/upload", ScriptedResponse::json({}, 500));
  }
};

// The conflict rule: a pending local change stays against a row of a lower version, or of the same
// version and older; anything else, and any row over a synced record, replaces it.
TEST_F(DocumentsSyncTest, RowsReplaceRecordsUnderTheConflictRule) {
  const DateTime base = DateTime::now().subtract(1h);
  struct Case {
    const char* id;
    bool pending;
    int64_t localVersion;
    int64_t rowVersion;
    std::chrono::milliseconds rowLater;  // the row's updatedAt after the local one
    bool replaced;
  };
  // At equal versions the later updatedAt wins and a tie goes to the row. A different version
  // decides by itself: version 2 loses to a pending 3 although it is an hour newer, and version 4
  // wins although it is an hour older. Over a synced record even version 1 wins.
  const std::vector<Case> cases = {
      {"same-version-local-later", true, 3, 3, -100ms, false},
      {"same-version-row-later", true, 3, 3, 100ms, true},
      {"same-version-same-ms", true, 3, 3, 0ms, true},
      {"lower-row-version", true, 3, 2, 1h, false},
      {"higher-row-version", true, 3, 4, -1h, true},
      {"synced-lower-row-version", false, 3, 1, -1h, true},
  };
  json items = json::array();
  json lists = json::array();
  for (const Case& c : cases) {
    auto document = syncedDocument(c.id, "l");
    document->version = c.localVersion;
    document->updatedAt = base;
    // One second behind updatedAt makes the record pending; equal stamps make it synced.
    document->syncedAt = c.pending ? base.subtract(1s) : base;
    put(document);
    auto row = rowOf(*document);
    row["title"] = "server";
    row["version"] = c.rowVersion;
    row["updated_at"] = iso(base.add(c.rowLater));
    items.push_back(row);

    // A list with the same id and stamps puts the rule to the test for a second collection.
    auto list = syncedList(c.id);
    list->version = c.localVersion;
    list->updatedAt = base;
    list->syncedAt = document->syncedAt;
    put(list);
    lists.push_back({{"id", c.id},
                     {"name", "server"},
                     {"version", c.rowVersion},
                     {"updated_at", iso(base.add(c.rowLater))}});
  }
  reply({{"lists", lists}, {"items", items}});
  sync();

  for (const Case& c : cases) {
    auto document = repository->getItem(c.id);
    EXPECT_EQ(document->title == "server", c.replaced) << c.id;
    // A local change that wins stays pending even though it was just sent, while a replaced record
    // takes on the server's state and is clean.
    EXPECT_EQ(hasPendingSync(*document), !c.replaced) << c.id;
    EXPECT_EQ(repository->getList(c.id)->name == "server", c.replaced) << c.id;
  }
  // The pending ones went out with this pass.
  EXPECT_EQ(sentBody()["items"].size(), 5u);
}

TEST_F(DocumentsSyncTest, TheBodyCarriesThePendingRowsInOrderWithoutLocalFields) {
  // Names and titles of 300 characters are over the limit of 255 and get cut in the sent row. The
  // notes of 1000 go out whole.
  auto list = repository->createList(1, std::string(300, 'n'));
  repository->createFolder(list->id, std::string(300, 'f'));
  repository->createTag(2, std::string(300, 't'));
  auto document = syncedDocument("doc", list->id, managedFile("files/documents/doc.pdf"));
  document->title = std::string(300, 'x');
  document->notes = std::string(1000, 'y');
  document->extractedText = "secret words";
  document->storagePath = "u/1/doc";
  document->syncedAt = document->updatedAt.subtract(1s);
  put(document);
  // Nothing is pending here, so this document must not appear among the sent items.
  put(syncedDocument("clean", list->id));
  reply(json::object());
  sync();

  json sent = sentBody();
  // The parsed json sorts its keys, so the order of the collections can only be seen in the raw
  // text.
  auto raw = backend.requestsTo("/api/sync/documents").back().body;
  EXPECT_LT(raw.find("\"lists\""), raw.find("\"folders\""));
  EXPECT_LT(raw.find("\"folders\""), raw.find("\"items\""));
  EXPECT_LT(raw.find("\"items\""), raw.find("\"tags\""));
  EXPECT_EQ(sent["lists"][0]["name"].get<std::string>().size(), 255u);
  EXPECT_EQ(sent["folders"][0]["name"].get<std::string>().size(), 255u);
  EXPECT_EQ(sent["tags"][0]["name"].get<std::string>().size(), 255u);
  ASSERT_EQ(sent["items"].size(), 1u);
  json row = sent["items"][0];
  EXPECT_EQ(row["title"].get<std::string>().size(), 255u);
  EXPECT_EQ(row["notes"].get<std::string>().size(), 1000u);
  // On the wire file_path holds the server's storage path. The local path and the extracted text
  // stay on the device, as the searches of the raw body confirm.
  EXPECT_EQ(row["file_path"], "u/1/doc");
  EXPECT_FALSE(row.contains("extracted_text"));
  EXPECT_EQ(raw.find("files/documents/doc.pdf"), std::string::npos);
  EXPECT_EQ(raw.find("secret words"), std::string::npos);
}

TEST_F(DocumentsSyncTest, NewFilesUploadFirstAndAFailedUploadStillSendsTheRow) {
  auto list = repository->createList(1, "Papers");
  auto uploaded = addDocument(list->id);
  auto failing = addDocument(list->id);
  // One handler serves both documents and tells them apart by file_id: the failing one gets a 500,
  // the other a ticket with the address for the PUT below.
  backend.on("POST", "/api/sync/files/upload-ticket", [&](const RecordedRequest& request) {
    if (request.json()["file_id"] == failing->id) {
      return ScriptedResponse::json({{"message", "storageUnavailable"}}, 500);
    }
    return ScriptedResponse::json(
        {{"url", backend.url("storage/o?sig=s")}, {"storage_path", "u/1/up"}});
  });
  backend.on("PUT", "/storage/o", ScriptedResponse::text("", 200));
  backend.on("POST", "/api/sync/files/upload-complete",
             ScriptedResponse::json({{"storage_path", "u/1/up"}, {"file_hash", "h"}}));
  // This upload route fails too, so the failing document can't get a storage path through it.
  backend.on("POST", "/api/sync/files/upload", ScriptedResponse::json({}, 500));
  reply(json::object());
  sync();

  json sent = sentBody();
  ASSERT_EQ(sent["items"].size(), 2u);
  for (const auto& row : sent["items"]) {
    // The failed upload does not hold back its row, which goes out with an empty file_path. The
    // other row already carries the path it was given in this same pass.
    EXPECT_EQ(row["file_path"], row["id"] == uploaded->id ? "u/1/up" : "") << row["id"];
  }
  auto after = repository->getItem(uploaded->id);
  EXPECT_EQ(after->storagePath, "u/1/up");
  EXPECT_EQ(after->fileHash, "h");
  // The upload adds the server's path and hash beside the local path and does not replace it.
  EXPECT_EQ(after->filePath, uploaded->filePath);
  EXPECT_EQ(after->version, uploaded->version) << "the upload is no edit";
  EXPECT_EQ(repository->getItem(failing->id)->storagePath, "");
}

TEST_F(DocumentsSyncTest, AFutureMarkerIsClampedAndUnknownDeletedDocumentsAreIgnored) {
  const DateTime now = DateTime::now();
  // The rows claim to be changed two hours ahead of the local clock, and the reply's own time
  // below is one hour ahead. Both have to be pulled back to now.
  const json deleted = {{"deleted_at", iso(now)}, {"updated_at", iso(now.add(2h))}};
  json list = {{"id", "gone-list"}};
  json folder = {{"id", "gone-folder"}, {"list_id", "l"}};
  json tag = {{"id", "gone-tag"}};
  json item = {{"id", "gone-doc"}, {"list_id", "l"}};
  for (json* row : {&list, &folder, &tag, &item}) row->update(deleted);
  json live = {{"id", "new-doc"},
               {"list_id", "l"},
               {"updated_at", iso(now.add(30min))},
               {"file_path", "u/1/new"}};
  reply({{"lists", {list}}, {"folders", {folder}}, {"tags", {tag}}, {"items", {item, live}}},
        now.add(1h));
  sync();

  EXPECT_TRUE(repository->getList("gone-list")->deletedAt);
  EXPECT_TRUE(storedFolder("gone-folder")->deletedAt);
  EXPECT_TRUE(repository->getTag("gone-tag")->deletedAt);
  // There is no local copy to delete, so the document row is dropped. List, folder and tag rows
  // are stored as tombstones even when unknown.
  EXPECT_FALSE(repository->getItem("gone-doc"));
  auto stored = repository->getItem("new-doc");
  EXPECT_EQ(stored->syncedAt, now) << "a future server time is clamped to the local clock";
  // Left at 30 minutes ahead, updatedAt would be later than syncedAt and the freshly received
  // document would look like a pending local change.
  EXPECT_EQ(stored->updatedAt, now);
  EXPECT_EQ(stored->storagePath, "u/1/new");
  // The row's file_path is the server's and goes to storagePath. The local path is empty because
  // no file has been fetched yet.
  EXPECT_EQ(stored->filePath, "");
  EXPECT_EQ(*storedFolder("gone-folder")->deletedAt, now);
}

TEST_F(DocumentsSyncTest, RowsWithoutAUsableIdAreSkippedInEveryCollection) {
  // An id that is missing, blank or a number, and an entry that is no object at all. Each is
  // passed over without failing the exchange.
  json bad = json::array({{{"name", "no id"}}, {{"id", "   "}}, {{"id", 7}}, "not a row"});
  reply({{"lists", bad}, {"folders", bad}, {"tags", bad}, {"items", bad}});
  sync();
  EXPECT_EQ(store->box<DocumentItem>("media_items").length(), 0u);
  EXPECT_EQ(store->box<TaskTag>("media_tags").length(), 0u);
  EXPECT_EQ(store->box<TaskList>("media_lists").length(), 0u);
  EXPECT_EQ(store->box<DocumentFolder>("media_folders").length(), 0u);
}

TEST_F(DocumentsSyncTest, ADeletedListOrFolderRowCarriesItsDocumentsAlong) {
  // Two lists with the same contents, a folder and a document with a file. They differ only in
  // whose list it is, and that decides what happens to the file.
  for (const char* id : {"own", "shared"}) {
    auto list = syncedList(id);
    if (std::string(id) == "shared") {
      list->sharedByUserId = "owner-1";
      list->sharingRole = "member";
    }
    put(list);
    auto folder = std::make_shared<DocumentFolder>();
    folder->id = std::string("folder-") + id;
    folder->listId = id;
    folder->updatedAt = folder->createdAt = list->updatedAt;
    folder->syncedAt = folder->updatedAt;
    put(folder);
    put(syncedDocument(std::string("doc-") + id, id,
                       managedFile(std::string("files/documents/") + id + ".pdf")));
  }
  put(syncedList("kept"));
  // In this third list only the folder gets deleted by the reply, so its document should lose the
  // folder and nothing else.
  auto folder = std::make_shared<DocumentFolder>();
  folder->id = "folder-kept";
  folder->listId = "kept";
  put(folder);
  auto inFolder = syncedDocument("doc-in-folder", "kept");
  inFolder->folderId = "folder-kept";
  put(inFolder);

  const DateTime now = DateTime::now();
  // Version 5 lets the rows win under the conflict rule, even over the folder above that was never
  // synced.
  json tombstone = {{"deleted_at", iso(now)}, {"updated_at", iso(now)}, {"version", 5}};
  json own = {{"id", "own"}};
  json shared = {{"id", "shared"}, {"shared_by_user_id", "owner-1"}, {"sharing_role", "member"}};
  json keptFolder = {{"id", "folder-kept"}, {"list_id", "kept"}};
  for (json* row : {&own, &shared, &keptFolder}) row->update(tombstone);
  reply({{"lists", {own, shared}}, {"folders", {keptFolder}}});
  sync();

  for (const char* id : {"own", "shared"}) {
    auto document = repository->getItem(std::string("doc-") + id);
    EXPECT_TRUE(document->deletedAt) << id;
    // The reply deletes only the list. The documents are deleted locally as a consequence, so
    // those deletions are pending and still have to go out.
    EXPECT_TRUE(hasPendingSync(*document)) << id;
    EXPECT_TRUE(storedFolder(std::string("folder-") + id)->deletedAt) << id;
  }
  EXPECT_TRUE(managedFileExists("files/documents/own.pdf")) << "own lists keep their files";
  EXPECT_FALSE(managedFileExists("files/documents/shared.pdf"));
  // The tombstone of the shared document remains, but its path is cleared along with the file it
  // named.
  EXPECT_EQ(repository->getItem("doc-shared")->filePath, "");
  // Documents of a list shared by someone else stay out of the trash, which leaves the one from
  // the own list.
  auto trash = repository->getDeleted();
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0]->id, "doc-own");

  auto moved = repository->getItem("doc-in-folder");
  EXPECT_EQ(moved->folderId, std::nullopt);
  EXPECT_FALSE(moved->deletedAt);
  EXPECT_TRUE(hasPendingSync(*moved));
}

TEST_F(DocumentsSyncTest, LostServerFilesMakeAtMost25DocumentsPendingAReply) {
  json items = json::array();
  for (int i = 0; i < 30; ++i) {
    const std::string id = "doc-" + std::to_string(i);
    auto document = syncedDocument(id, "l", managedFile("files/documents/" + id + ".pdf"));
    // Each document has both a local file and a server path, so after the reply clears the
    // server's side there is something to upload again.
    document->storagePath = "u/1/" + id;
    put(document);
    auto row = rowOf(*document);
    row["file_path"] = "";  // the server lost it
    // Above the local version 1, so the row is taken as the newer state.
    row["version"] = 2;
    items.push_back(row);
  }
  // Has no file on disk, so there is nothing to upload again. Its row is placed first to show that
  // it does not use up one of the 25 places.
  auto gone = syncedDocument("no-local-file", "l", "files/documents/missing.pdf");
  put(gone);
  auto goneRow = rowOf(*gone);
  goneRow["version"] = 2;
  items.insert(items.begin(), goneRow);
  reply({{"items", items}});
  sync();

  int pending = 0;
  for (int i = 0; i < 30; ++i) {
    auto document = repository->getItem("doc-" + std::to_string(i));
    // The lost storage path is cleared on all 30, and the local file is kept. The limit only
    // affects how many are marked as pending.
    EXPECT_EQ(document->storagePath, "");
    EXPECT_EQ(document->filePath, "files/documents/doc-" + std::to_string(i) + ".pdf");
    pending += hasPendingSync(*document) ? 1 : 0;
  }
  // The remaining 5 of the 30 stay unmarked after this reply.
  EXPECT_EQ(pending, 25);
  EXPECT_FALSE(hasPendingSync(*repository->getItem("no-local-file")));
}

TEST_F(DocumentsSyncTest, AFullResyncRemovesOnlySyncedUnchangedRecordsTheServerDropped) {
  put(syncedList("l"));
  put(syncedList("gone-list"));
  auto goneFolder = std::make_shared<DocumentFolder>();
  goneFolder->id = "gone-folder";
  goneFolder->updatedAt = DateTime::now().subtract(1h);
  goneFolder->syncedAt = goneFolder->updatedAt;
  put(goneFolder);
  put(syncedDocument("gone", "l", managedFile("files/documents/gone.pdf")));
  auto held = syncedDocument("held", "l", managedFile("files/documents/held.pdf"));
  put(held);
  auto edited = syncedDocument("edited", "l", managedFile("files/documents/edited.pdf"));
  // Now later than syncedAt, so the document holds an unsent edit and has to survive although the
  // reply does not list it.
  edited->updatedAt = DateTime::now();
  put(edited);
  // Never synced, so the server can't have dropped it; its absence from the reply means nothing.
  auto fresh = addDocument("l");
  // The reply names one list and one document. The folders array is present but empty, so the
  // synced folder counts as dropped.
  reply({{"lists", {{{"id", "l"}}}}, {"folders", json::array()}, {"items", {rowOf(*held)}}});
  sync(true);

  EXPECT_FALSE(repository->getItem("gone"));
  EXPECT_FALSE(managedFileExists("files/documents/gone.pdf"));
  EXPECT_FALSE(repository->getList("gone-list"));
  EXPECT_FALSE(storedFolder("gone-folder"));
  EXPECT_TRUE(repository->getItem("held"));
  EXPECT_TRUE(managedFileExists("files/documents/held.pdf"));
  EXPECT_TRUE(repository->getItem("edited"));
  EXPECT_TRUE(repository->getItem(fresh->id));
  EXPECT_TRUE(managedFileExists(fresh->filePath));
}

TEST_F(DocumentsSyncTest, AReplyWithoutACursorAppliesNothing) {
  // The row itself is usable, so only the missing cursor can be the reason that nothing is stored.
  backend.on("POST", "/api/sync/documents",
             ScriptedResponse::json({{"items", {{{"id", "d"}, {"list_id", "l"}}}}}));
  auto error = failureOf(repository->synchronize("tok", std::nullopt, false, nullptr, "Bearer"));
  EXPECT_EQ(error.keyOrMessage(), "invalidBackendResponse");
  EXPECT_FALSE(repository->getItem("d"));
}

// The readers take only usable values: blank or wrong-typed ones read as the defaults, unknown
// names as the fallback, unknown keys are left alone.
TEST(DocumentSyncRows, RowsReadWithTheirDefaultsWhateverTheyCarry) {
  // Passing no local document reads the row as one seen for the first time.
  auto read = [](json row) { return documentFromSyncRow(OrderedJson::parse(row.dump()), nullptr); };
  auto empty = read({{"id", " d "}, {"unknown_key", {1, 2}}});
  EXPECT_EQ(empty->id, "d");
  EXPECT_EQ(empty->mimeType, "application/octet-stream");
  EXPECT_EQ(empty->fileType, DocumentFileType::other);
  EXPECT_EQ(empty->importance, TaskImportance::none);
  EXPECT_EQ(empty->version, 1);
  // A missing time reads as the epoch, the oldest stamp in use here, so such a row does not pass
  // for a recent change.
  EXPECT_EQ(empty->updatedAt, DateTime::fromMillisecondsSinceEpoch(0));
  EXPECT_EQ(empty->folderId, std::nullopt);
  EXPECT_EQ(empty->storagePath, "");
  EXPECT_EQ(empty->filePath, "");

  auto wrong = read({{"id", "d"},
                     {"title", 5},
                     {"mime_type", "  "},
                     {"file_type", "spreadsheet"},
                     {"importance", 3},
                     {"file_size", "12"},
                     {"sort_order", 2.9},
                     {"version", "x"},
                     {"folder_id", ""},
                     {"tag_ids", {"a", 1, nullptr}},
                     {"created_at", "yesterday"},
                     {"extracted_text", "  words "}});
  EXPECT_EQ(wrong->title, "");
  EXPECT_EQ(wrong->mimeType, "application/octet-stream");
  EXPECT_EQ(wrong->fileType, DocumentFileType::other);
  EXPECT_EQ(wrong->importance, TaskImportance::none);
  // Numbers are read leniently: the text "12" gives 12 and 2.9 is cut to 2. A version that is no
  // number falls back to 1.
  EXPECT_EQ(wrong->fileSize, 12);
  EXPECT_EQ(wrong->sortOrder, 2);
  EXPECT_EQ(wrong->version, 1);
  EXPECT_EQ(wrong->folderId, std::nullopt);
  // Entries of tag_ids that are no text are turned into text and not dropped, so the list keeps
  // its length.
  EXPECT_EQ(wrong->tagIds, (std::vector<std::string>{"a", "1", "null"}));
  EXPECT_EQ(wrong->createdAt, DateTime::fromMillisecondsSinceEpoch(0));
  EXPECT_EQ(wrong->extractedText, "words");

  DocumentItem local;
  local.filePath = "files/documents/d.pdf";
  local.storagePath = "u/1/d";
  // The row names the same server file as the local document, so the copy on disk is still the
  // right one and its path is kept.
  auto keep = documentFromSyncRow(OrderedJson::parse(R"({"id":"d","file_path":"u/1/d"})"), &local);
  EXPECT_EQ(keep->filePath, local.filePath);
  auto replaced =
      documentFromSyncRow(OrderedJson::parse(R"({"id":"d","file_path":"u/1/other"})"), &local);
  EXPECT_EQ(replaced->filePath, "") << "another server file is fetched anew";

  auto list = documentListFromSyncRow(OrderedJson::parse(R"({"id":"l","is_shared":"true"})"));
  EXPECT_EQ(list->colorValue, 0xFFBD7100);
  // The text "true" is not a boolean and reads as the default.
  EXPECT_FALSE(list->isShared);
  auto tag = documentTagFromSyncRow(OrderedJson::parse(R"({"id":"t","color_value":"oops"})"));
  EXPECT_EQ(tag->colorValue, 0xFF4DD0E1);
  auto folder = documentFolderFromSyncRow(OrderedJson::parse(R"({"id":"f","name":["x"]})"));
  EXPECT_EQ(folder->name, "");
  EXPECT_EQ(folder->version, 1);

  // Each file type has to survive the way to its sync name and back. The loop relies on the values
  // running from 0 to the count without gaps.
  for (int i = 0; i < kDocumentFileTypeCount; ++i) {
    const auto type = static_cast<DocumentFileType>(i);
    OrderedJson name = std::string(documentFileTypeSyncName(type));
    EXPECT_EQ(documentFileTypeFromSync(name), type);
  }
}

}  // namespace
}  // namespace quorvel::testing::documents_sync_test
