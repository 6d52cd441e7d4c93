/*
 * Uploads, downloads, hash checks and missing-file reports run through a real repository over real
 * files in a temporary directory, while a scripted HTTP backend plays both the API and the storage
 * server. An upload normally goes ticket, signed PUT, completion; the tests pin down when it may
 * switch to a single multipart request and when it must fail instead. Scripts have to be
 * registered before the task that needs them runs, and the recorded requests are inspected
 * afterwards. Timeouts are checked on a fake clock, so the limits of 15 and 30 seconds cost almost
 * no real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/repositories/sync_files_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/repository_failure.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The hash expected for the three bytes "abc". The upload test finds it in the completion request,
// and the download test compares it with the stored copy, so changing the sample bytes means
// changing this too.
constexpr const char* kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Member order matters: the repository is built on `*files` and talks to `backend`, and members
// are destroyed in reverse order, so the repository goes first and the backend last.
class SyncFilesRepositoryTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base runs first because the locations below are built on tempPath().
    TempDirTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files = std::make_unique<ManagedFileService>(locations);
    repository = std::make_unique<SyncFilesRepository>(
        std::make_unique<BackendApiService>(backend.url("api/")), *files);
  }
  // Work still queued on the main loop runs while the repository and the temporary directory
  // exist; removing the directory first could leave such work without its files.
  void TearDown() override {
    drainMainLoop();
    TempDirTest::TearDown();
  }

  // Writes below the support directory but returns the path relative to it, which is the form
  // uploadFile() takes.
  std::string storeFile(const std::string& stored, const std::string& bytes) {
    writeFile(tempPath() / "support" / stored, bytes);
    return stored;
  }
  // All arguments but the path are fixed, so tests can compare whole request bodies as text.
  Task<SyncedFileDescriptor> upload(std::string stored) {
    return repository->uploadFile("tok", "file-1", std::move(stored), SyncFileModule::documents,
                                  "Report.pdf", "rec-1");
  }
  // The signed address leads back to the same fake backend, so the PUT lands in the same request
  // list as the API calls and their order can be checked.
  void scriptTicket(const nlohmann::json& headers = nlohmann::json::object()) {
    backend.on("POST", "/api/sync/files/upload-ticket",
               ScriptedResponse::json({{"url", backend.url("storage/object?sig=abc")},
                                       {"storage_path", "u/1/documents/rec-1"},
                                       {"headers", headers}}));
  }

  FakeBackend backend;
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<SyncFilesRepository> repository;
};

TEST_F(SyncFilesRepositoryTest, UploadUsesTicketThenSignedPutThenComplete) {
  std::string stored = storeFile("files/documents/rec-1.pdf", "abc");
  // The headers mix the shapes a ticket may bring: a list with one value, a length that is wrong
  // for the 3-byte file, an empty list and a bare number. The checks on the PUT below show what
  // becomes of each.
  scriptTicket({{"Content-Type", {"application/pdf"}},
                {"Content-Length", "999"},
                {"x-amz-meta", nlohmann::json::array()},
                {"x-goog-meta", 7}});
  backend.on("PUT", "/storage/object", ScriptedResponse::text("", 200));
  // The path is padded with blanks to show that it is trimmed, and "h" differs from the real hash,
  // so the descriptor shows whether it took the reply's value or the local one.
  backend.on(
      "POST", "/api/sync/files/upload-complete",
      ScriptedResponse::json({{"storage_path", " u/1/documents/rec-1 "}, {"file_hash", "h"}}));

  SyncedFileDescriptor descriptor = awaitTask(upload(stored));
  EXPECT_EQ(descriptor, (SyncedFileDescriptor{"u/1/documents/rec-1", 3, "h"}))
      << "no file_size in the reply: the local size";

  auto requests = backend.requests();
  // Fatal on a mismatch, because the checks below index into the list.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/sync/files/upload-ticket");
  // Compared as text, so the order of the keys counts as well as their values.
  EXPECT_EQ(requests[0].body, R"({"module":"documents","record_id":"rec-1","file_id":"file-1",)"
                              R"("original_name":"Report.pdf","byte_size":3})");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");

  const RecordedRequest& put = requests[1];
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.query, "sig=abc");
  EXPECT_EQ(put.body, "abc");
  EXPECT_EQ(put.header("Content-Type"), "application/pdf");
  // The ticket said 999; the length of the bytes really sent wins.
  EXPECT_EQ(put.header("Content-Length"), "3");
  EXPECT_EQ(put.header("x-goog-meta"), "7");
  // An empty list gives no value, so the header is left out instead of being sent empty.
  EXPECT_FALSE(put.hasHeader("x-amz-meta"));
  EXPECT_FALSE(put.hasHeader("Authorization")) << "no API headers to the storage address";

  // The completion request carries the hash worked out from the local bytes, while the descriptor
  // above carries the "h" of the reply.
  EXPECT_EQ(requests[2].body,
            std::string(R"({"module":"documents","record_id":"rec-1","file_id":"file-1",)"
                        R"("original_name":"Report.pdf","file_hash":")") +
                kAbcHash + "\"}");
}

TEST_F(SyncFilesRepositoryTest, MissingSignedRouteFallsBackToMultipart) {
  std::string stored = storeFile("files/documents/rec-1.pdf", "abc");
  // Registered once for the whole test: clearRequests() forgets what was recorded, not what was
  // scripted. The blank hash must come back as no hash.
  backend.on("POST", "/api/sync/files/upload",
             ScriptedResponse::json({{"storage_path", "u/1/m"}, {"file_hash", "  "}}));
  // Both statuses are taken to mean that the server has no ticket route, which is the case where
  // the multipart upload steps in. Other failures must not lead there, as
  // FailuresOfTheSignedRouteDoNotFallBack checks.
  for (int status : {404, 405}) {
    backend.clearRequests();
    backend.on("POST", "/api/sync/files/upload-ticket",
               ScriptedResponse::json({{"message", "notFound"}}, status));
    EXPECT_EQ(awaitTask(upload(stored)), (SyncedFileDescriptor{"u/1/m", 0, std::nullopt}))
        << "a multipart reply without file_size gives 0";
    auto uploads = backend.requestsTo("/api/sync/files/upload");
    ASSERT_EQ(uploads.size(), 1u) << status;
    std::vector<std::pair<std::string, std::string>> parts;
    // Name and content are copied into pairs so that one comparison covers the values, the number
    // of parts and their order, with the file last.
    for (const RecordedPart& part : uploads[0].parts) parts.emplace_back(part.name, part.content);
    EXPECT_EQ(parts,
              (std::vector<std::pair<std::string, std::string>>{{"module", "documents"},
                                                                {"record_id", "rec-1"},
                                                                {"file_id", "file-1"},
                                                                {"original_name", "Report.pdf"},
                                                                {"file", "abc"}}));
    // The part is named after the stored file, not after the original name, which travels in its
    // own field.
    EXPECT_EQ(uploads[0].parts.back().fileName, "rec-1.pdf");
    EXPECT_EQ(uploads[0].parts.back().contentType, "application/octet-stream");
  }

  // A ticket without an address is no signed route either.
  backend.clearRequests();
  backend.on("POST", "/api/sync/files/upload-ticket", ScriptedResponse::json({{"url", " "}}));
  EXPECT_EQ(awaitTask(upload(stored)).storagePath, "u/1/m");
  EXPECT_EQ(backend.requestsTo("/api/sync/files/upload").size(), 1u);
}

TEST_F(SyncFilesRepositoryTest, EmptyMissingAndForeignFiles) {
  // The size arrives as text here, and the reply must still be accepted.
  backend.on("POST", "/api/sync/files/upload",
             ScriptedResponse::json({{"storage_path", "u/e"}, {"file_size", "0"}}));
  std::string empty = storeFile("files/documents/empty.txt", "");
  EXPECT_EQ(awaitTask(upload(empty)).storagePath, "u/e");
  EXPECT_TRUE(backend.requestsTo("/api/sync/files/upload-ticket").empty())
      << "an empty file skips the signed route";

  // Cleared so that the count of 0 at the end covers only the three refused paths.
  backend.clearRequests();
  // This file exists, so the two paths leading to it must be refused for lying outside the managed
  // root, not for being absent.
  writeFile(tempPath() / "secret.txt", "secret");
  for (std::string stored : {std::string("files/documents/missing.pdf"),
                             std::string("../secret.txt"), (tempPath() / "secret.txt").string()}) {
    EXPECT_EQ(failureOf(upload(stored)).key(), "backendUnavailable") << stored;
  }
  EXPECT_EQ(backend.requestCount(), 0u) << "nothing outside the managed root is sent";
}

TEST_F(SyncFilesRepositoryTest, FailuresOfTheSignedRouteDoNotFallBack) {
  std::string stored = storeFile("files/documents/rec-1.pdf", "abc");
  // The multipart route would succeed if it were asked, so a wrong fallback would show up as an
  // upload that worked.
  backend.on("POST", "/api/sync/files/upload", ScriptedResponse::json({{"storage_path", "never"}}));

  // Three error bodies with the same status 500: one naming a key, one that is not JSON and one
  // that is JSON without a key. Each leads to a different error key.
  backend.on("POST", "/api/sync/files/upload-ticket",
             ScriptedResponse::json({{"message_key", "storageQuotaExceeded"}}, 500));
  CommonRepositoryException serverKey = failureOf(upload(stored));
  EXPECT_EQ(serverKey.key(), "storageQuotaExceeded");
  EXPECT_EQ(serverKey.statusCode(), 500);
  backend.on("POST", "/api/sync/files/upload-ticket", ScriptedResponse::text("oops", 500));
  EXPECT_EQ(failureOf(upload(stored)).key(), "backendUnavailable") << "a reply that is not JSON";
  backend.on("POST", "/api/sync/files/upload-ticket",
             ScriptedResponse::json(nlohmann::json::object(), 500));
  EXPECT_EQ(failureOf(upload(stored)).key(), "requestFailed");

  // From here the ticket succeeds and the failure moves on to the PUT, whose 403 must reach the
  // caller along with its status.
  scriptTicket();
  backend.on("PUT", "/storage/object", ScriptedResponse::text("denied", 403));
  CommonRepositoryException refused = failureOf(upload(stored));
  EXPECT_EQ(refused.key(), "storageUploadFailed");
  EXPECT_EQ(refused.statusCode(), 403);
  EXPECT_TRUE(backend.requestsTo("/api/sync/files/upload-complete").empty());

  backend.on("PUT", "/storage/object", ScriptedResponse::text("", 200));
  // The PUT now works, but the completion reply lacks a storage path. Without one there is nothing
  // to refer to the file by, so the reply counts as invalid.
  backend.on("POST", "/api/sync/files/upload-complete", ScriptedResponse::json({{"file_size", 3}}));
  CommonRepositoryException invalid = failureOf(upload(stored));
  EXPECT_EQ(invalid.key(), "invalidBackendResponse");
  EXPECT_EQ(invalid.message(), "The backend returned an invalid response.");

  // The connection closes without any reply, so there is no status to judge by.
  ScriptedResponse dropped;
  dropped.closeBeforeReply = true;
  backend.on("PUT", "/storage/object", dropped);
  EXPECT_EQ(failureOf(upload(stored)).key(), "backendUnavailable");
  // The requests were not cleared during this test, so this covers every failure above.
  EXPECT_TRUE(backend.requestsTo("/api/sync/files/upload").empty());
}

TEST_F(SyncFilesRepositoryTest, ConfirmationAndDownloadTicketHaveTheirOwnTimeLimits) {
  std::string stored = storeFile("files/documents/rec-1.pdf", "abc");
  scriptTicket();
  backend.on("PUT", "/storage/object", ScriptedResponse::text("", 200));
  ScriptedResponse stalled = ScriptedResponse::json({{"storage_path", "late"}});
  // Longer than both limits, so a time limit and not the late reply has to end each task.
  stalled.delayBeforeReply = 60s;
  backend.on("POST", "/api/sync/files/upload-complete", stalled);
  backend.on("POST", "/api/sync/files/download-ticket", stalled);

  // Created before the tasks are launched, so that their time limits run on the fake clock.
  ScopedFakeTime time;
  auto uploaded = launch(upload(stored));
  auto ticket = launch(repository->requestDownloadUrl("tok", "u/1"));
  // Both requests must have reached the backend before time moves; advancing earlier could pass
  // over a limit that has not started yet.
  ASSERT_TRUE(runMainLoopUntil([&] {
    return backend.requestsTo("/api/sync/files/upload-complete").size() == 1 &&
           backend.requestsTo("/api/sync/files/download-ticket").size() == 1;
  }));
  time.advance(14'999ms);
  // The condition is never true, so the loop runs for the full 50 ms and a task ending too early
  // gets the chance to show it.
  runMainLoopUntil([] { return false; }, 50ms);
  EXPECT_FALSE(ticket.isDone());
  // Now at exactly 15,000 ms, the limit of the download ticket.
  time.advance(1ms);
  ASSERT_TRUE(runMainLoopUntil([&] { return ticket.isDone(); }));
  // 15,000 + 14,999 = 29,999 ms, one short of the limit for the confirmation.
  time.advance(14'999ms);
  runMainLoopUntil([] { return false; }, 50ms);
  EXPECT_FALSE(uploaded.isDone()) << "the confirmation waits 30 s";
  time.advance(1ms);
  ASSERT_TRUE(runMainLoopUntil([&] { return uploaded.isDone(); }));
  try {
    uploaded.get();
    ADD_FAILURE() << "the upload should time out";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "requestTimedOut");
  }
  try {
    ticket.get();
    ADD_FAILURE() << "the ticket should time out";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "requestTimedOut");
  }
}

TEST(UploadTimeoutTest, OneSecondPerHundredKibibytesBetweenTwoAndThirtyMinutes) {
  EXPECT_EQ(uploadTimeoutForBytes(0), 120s);
  // 102,401 bytes are one more than 100 KiB and round up to 2 s, which the lower bound lifts to
  // 120 s.
  EXPECT_EQ(uploadTimeoutForBytes(102'401), 120s);
  // 20,480,000 / 102,400 is exactly 200; the single extra byte on the next line starts another
  // second.
  EXPECT_EQ(uploadTimeoutForBytes(20'480'000), 200s);
  EXPECT_EQ(uploadTimeoutForBytes(20'480'001), 201s);
  // 200,000,000 / 102,400 is about 1,953 s, cut to the upper bound of 1,800 s.
  EXPECT_EQ(uploadTimeoutForBytes(200'000'000), 1800s);
}

TEST(SyncFileModuleTest, KeysAndFolders) {
  EXPECT_EQ(syncFileModuleKey(SyncFileModule::taskAttachments), "task_attachments");
  // Key and folder are separate names and may differ, as for the avatar: "avatars" as the key,
  // "profile" as the folder on disk.
  EXPECT_EQ(syncFileModuleKey(SyncFileModule::profileAvatar), "avatars");
  EXPECT_EQ(syncFileModuleFolder(SyncFileModule::profileAvatar), "profile");
  EXPECT_EQ(syncFileModuleFolder(SyncFileModule::scratchpad), "scratchpad");
}

TEST_F(SyncFilesRepositoryTest, ReportMissingSendsEachPathOnce) {
  backend.on("POST", "/api/sync/files/report-missing",
             ScriptedResponse::json(nlohmann::json::object()));
  // The empty path is dropped and the second "a" merged with the first, which leaves ["a","b"].
  awaitTask(repository->reportMissingFiles("tok", {"a", "", "a", "b"}));
  // Nothing remains after the empty paths are dropped, so no request goes out; the count of 2
  // below relies on that.
  awaitTask(repository->reportMissingFiles("tok", {"", ""}));
  std::vector<std::string> many;
  // 250 distinct paths are more than one report takes. The first 200, p0 to p199, are sent and the
  // other 50 are not, not even in a second request.
  for (int i = 0; i < 250; ++i) many.push_back("p" + std::to_string(i));
  awaitTask(repository->reportMissingFiles("tok", many));

  auto reports = backend.requestsTo("/api/sync/files/report-missing");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].body, R"({"paths":["a","b"]})");
  EXPECT_EQ(reports[1].json()["paths"].size(), 200u);
  EXPECT_EQ(reports[1].json()["paths"].back(), "p199");
}

TEST_F(SyncFilesRepositoryTest, ProfilePictureAndCurrentCopies) {
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text("abc", 200, "image/png"));
  std::string stored = awaitTask(repository->downloadFile("tok", "me.PNG", "u/1/avatar"));
  // The picture gets a fixed base name in its folder; of "me.PNG" only the extension survives, in
  // lower case.
  EXPECT_EQ(stored, "files/profile/avatar.png");
  EXPECT_EQ(readFile(tempPath() / "support" / stored), "abc");
  // The slashes are escaped, so the storage path stays one query value.
  EXPECT_EQ(backend.requests().at(0).query, "path=u%2F1%2Favatar");

  // Without a hash, or with an empty one, it is enough that the file exists; a given hash must
  // also match its content.
  EXPECT_TRUE(awaitTask(repository->isLocalFileCurrent(stored)));
  EXPECT_TRUE(awaitTask(repository->isLocalFileCurrent(stored, "")));
  EXPECT_TRUE(awaitTask(repository->isLocalFileCurrent(stored, kAbcHash)));
  EXPECT_FALSE(awaitTask(repository->isLocalFileCurrent(stored, "00")));
  EXPECT_FALSE(awaitTask(repository->isLocalFileCurrent("files/profile/none.png")));

  backend.on("GET", "/api/sync/files/download", ScriptedResponse::json({{"message", "gone"}}, 404));
  CommonRepositoryException missing = failureOf(repository->downloadFile("tok", "a.png", "u/x"));
  EXPECT_EQ(missing.key(), "gone");
  EXPECT_EQ(missing.statusCode(), 404);
  // A failed download leaves the earlier picture as it was.
  EXPECT_EQ(readFile(tempPath() / "support" / stored), "abc");
}

}  // namespace
}  // namespace quorvel::testing
