/*
 * Fetches a synced file into managed storage over two routes, a signed address obtained with a
 * ticket or the backend itself, and checks which one is used after each kind of failure. A refusal
 * before the first byte switches signed downloads off for that SyncedFileAccess object, a failed
 * ticket diverts only the one download, and a 404, a broken transfer or a cancellation ends the
 * fetch. Through all of this an existing copy must survive a failed fetch and no partial file may
 * remain. The fixture records progress reports and log lines for the tests to inspect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/debug_log.h"
#include "app/repositories/synced_file_access.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/raw_reply_server.h"
#include "tests/support/repository_failure.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTicketPath = "/api/sync/files/download-ticket";
// Has no query, although the ticket's address ends in "?sig=1": scripts are matched by path alone.
constexpr const char* kSignedPath = "/storage/get";
constexpr const char* kBackendPath = "/api/sync/files/download";

// A body sent in pieces, which lets a test break the connection after a chosen number of them
// through closeAfterChunks.
ScriptedResponse chunked(std::vector<std::string> chunks) {
  ScriptedResponse response = ScriptedResponse::text("", 200, "application/octet-stream");
  response.chunks = std::move(chunks);
  return response;
}

class SyncedFileAccessTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return root(); };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files = std::make_unique<ManagedFileService>(locations);
    access = std::make_unique<SyncedFileAccess>(
        *files, std::make_unique<SyncFilesRepository>(
                    std::make_unique<BackendApiService>(backend.url("api/")), *files));
    // The sink writes into `lines` of this fixture, so TearDown() has to put the previous one back
    // before the object goes away.
    previousSink_ = setDebugLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override {
    // Drained while the sink and the directory are still in place, since late work may log or
    // touch files.
    drainMainLoop();
    setDebugLogSink(previousSink_);
    TempDirTest::TearDown();
  }

  fs::path root() const { return tempPath() / "support"; }
  // Where fetch() must store its file: the record id as the name, with the extension of "Scan.PDF"
  // in lower case.
  fs::path target() const { return root() / "files" / "documents" / "doc-1.pdf"; }

  void scriptSignedTicket() {
    backend.on("POST", kTicketPath,
               ScriptedResponse::json({{"url", backend.url("storage/get?sig=1")}}));
  }
  // The callbacks read `cancel` and fill `progress`, so a test steers and observes a running fetch
  // through the fixture. An empty `storagePath` stands for a record without a stored file.
  Task<FetchedFile> fetch(std::string storagePath = "u/1/doc-1") {
    return access->fetch(
        "tok", "doc-1", "Scan.PDF", [this] { return cancel.load(); }, SyncFileModule::documents,
        [this](int64_t received, std::optional<int64_t> total) {
          progress.emplace_back(received, total);
        },
        std::move(storagePath));
  }
  void expectNoPartFile() { EXPECT_FALSE(fs::exists(target().string() + ".part")); }

  FakeBackend backend;
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<SyncedFileAccess> access;
  std::atomic<bool> cancel = false;
  std::vector<std::pair<int64_t, std::optional<int64_t>>> progress;
  std::vector<std::string> lines;

 private:
  DebugLogSink previousSink_;
};

TEST_F(SyncedFileAccessTest, FetchesThroughTheSignedAddressIntoManagedStorage) {
  scriptSignedTicket();
  backend.on("GET", kSignedPath, ScriptedResponse::text("%PDF-1.7", 200, "application/pdf"));

  FetchedFile fetched = awaitTask(fetch());
  EXPECT_EQ(fetched.storedPath, "files/documents/doc-1.pdf");
  EXPECT_EQ(fetched.file.path, target().string());
  // The result refers to the file on disk without holding its content; resolveBytes() reads it on
  // request.
  EXPECT_FALSE(fetched.file.hasBytes());
  EXPECT_EQ(readFile(target()), "%PDF-1.7");
  EXPECT_EQ(awaitTask(fetched.file.resolveBytes()), "%PDF-1.7");
  expectNoPartFile();
  // The body has 8 bytes. Progress starts with 0 of 8, before any data, and ends with 8 of 8.
  EXPECT_EQ(progress.front(), (std::pair<int64_t, std::optional<int64_t>>{0, 8}));
  EXPECT_EQ(progress.back(), (std::pair<int64_t, std::optional<int64_t>>{8, 8}));

  auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"path":"u/1/doc-1"})");
  // The signed address needs no token, and the user's must not be passed on to storage.
  EXPECT_FALSE(requests[1].hasHeader("Authorization"));
  EXPECT_TRUE(backend.requestsTo(kBackendPath).empty());

  EXPECT_EQ(access->lookup(fetched.storedPath, "u/1/doc-1")->path, target().string());
  EXPECT_TRUE(access->holdsSync(fetched.storedPath));
  // A storage path alone does not make a local file: with an empty stored path the lookup finds
  // nothing.
  EXPECT_FALSE(access->lookup("", "u/1/doc-1"));
  EXPECT_FALSE(access->lookup("files/documents/none.pdf"));
  EXPECT_FALSE(access->lookup("../../etc/passwd"));
  EXPECT_FALSE(access->holdsSync(""));
}

TEST_F(SyncedFileAccessTest, ASignedDownloadFailingBeforeItsFirstByteSwitchesToTheBackend) {
  scriptSignedTicket();
  // The text of an error reply does not count as the file's first byte, so the switch to the
  // backend is still possible.
  backend.on("GET", kSignedPath, ScriptedResponse::text("AccessDenied", 403, "application/xml"));
  backend.on("GET", kBackendPath, chunked({"from ", "backend"}));

  EXPECT_EQ(awaitTask(fetch()).storedPath, "files/documents/doc-1.pdf");
  EXPECT_EQ(readFile(target()), "from backend");
  EXPECT_FALSE(access->signedDownloadsEnabled());
  // Comparing the whole list also shows that the switch is logged just once.
  EXPECT_EQ(lines,
            std::vector<std::string>{"Quorvel: signed downloads unavailable, using the backend"});
  EXPECT_EQ(backend.requestsTo(kBackendPath).at(0).query, "path=u%2F1%2Fdoc-1");
  EXPECT_EQ(backend.requestsTo(kBackendPath).at(0).header("Authorization"), "Bearer tok");

  // Off for good: the next fetch asks for no ticket.
  backend.clearRequests();
  awaitTask(fetch());
  EXPECT_TRUE(backend.requestsTo(kTicketPath).empty());
  EXPECT_EQ(backend.requestsTo(kBackendPath).size(), 1u);
}

TEST_F(SyncedFileAccessTest, ASignedDownloadFailingAfterSomeBytesFailsAndKeepsTheOldCopy) {
  writeFile(target(), "old copy");
  scriptSignedTicket();
  ScriptedResponse broken = chunked({"new ", "par", "tial"});
  // Only "new " arrives before the connection closes. With part of the file already received,
  // starting over on the other route is ruled out.
  broken.closeAfterChunks = 1;
  backend.on("GET", kSignedPath, broken);

  EXPECT_EQ(failureOf(fetch()).key(), "backendUnavailable");
  // A transfer that broke midway says nothing against signed addresses, so they stay in use.
  EXPECT_TRUE(access->signedDownloadsEnabled());
  EXPECT_TRUE(backend.requestsTo(kBackendPath).empty());
  EXPECT_EQ(readFile(target()), "old copy");
  expectNoPartFile();
}

// A length beyond what any count holds, or with a sign, junk after its digits or another notation:
// the transfer library reads it leniently (as none, up to the junk) and reads to the end of the
// connection or stops early, so four bytes or none would have passed for the whole file.
TEST_F(SyncedFileAccessTest, ADownloadNotOfItsAnnouncedLengthFailsAndKeepsTheOldCopy) {
  writeFile(target(), "old copy");
  // The body is the four bytes "new!" in each round. "100" is well formed but promises more than
  // arrives, and the last entry adds a second header line, giving two lengths that disagree.
  for (const char* length :
       {"18446744073709551616", "99999999999999999999999", "100", "+18446744073709551616",
        "18446744073709551616x", "18446744073709551616;", "1e30", "0x10", "+4", "4 4", "-4", "",
        "4\r\nContent-Length: 5"}) {
    SCOPED_TRACE(length);
    // A raw server is needed because these headers must go out exactly as written.
    RawReplyServer hostile(std::string("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n") +
                           "Content-Length: " + length + "\r\nConnection: close\r\n\r\nnew!");
    backend.on("POST", kTicketPath,
               ScriptedResponse::json({{"url", hostile.url("storage/get?sig=1")}}));
    // Afresh: a signed download failing before its first byte turns them off.
    access = std::make_unique<SyncedFileAccess>(
        *files, std::make_unique<SyncFilesRepository>(
                    std::make_unique<BackendApiService>(backend.url("api/")), *files));
    // The error key is left open; what matters is that the fetch fails and the old copy stays.
    failureOf(fetch());
    // Shows that the download was really tried, so the failure did not come from an earlier step.
    EXPECT_GE(hostile.connections(), 1);
    EXPECT_EQ(readFile(target()), "old copy");
    expectNoPartFile();
  }
}

TEST_F(SyncedFileAccessTest, MissingFilesAreNotRetriedAndCanBeReported) {
  scriptSignedTicket();
  // Unlike the 403 above, a 404 means that the file itself is gone. The backend is not asked and
  // signed downloads stay on.
  backend.on("GET", kSignedPath, ScriptedResponse::text("NoSuchKey", 404, "application/xml"));
  CommonRepositoryException missing = failureOf(fetch());
  EXPECT_EQ(missing.key(), "requestFailed");
  EXPECT_EQ(missing.statusCode(), 404);
  EXPECT_TRUE(access->signedDownloadsEnabled());
  EXPECT_TRUE(backend.requestsTo(kBackendPath).empty());
  expectNoPartFile();

  // A record without a stored file has its own key but also carries 404, like a file missing from
  // storage.
  CommonRepositoryException noFile = failureOf(fetch(""));
  EXPECT_EQ(noFile.key(), "fileNotOnServer");
  EXPECT_EQ(noFile.statusCode(), 404);
  EXPECT_EQ(noFile.message(), "The record has no stored file.");

  backend.on("POST", "/api/sync/files/report-missing", ScriptedResponse::json({{"ok", true}}));
  awaitTask(access->reportMissing("tok", "u/1/doc-1"));
  // An empty path has nothing to report; the single request counted below comes from the call
  // before.
  awaitTask(access->reportMissing("tok", ""));
  auto reports = backend.requestsTo("/api/sync/files/report-missing");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, R"({"paths":["u/1/doc-1"]})");

  // Reporting is a side task: when it fails, the task still completes and only a log line tells of
  // it.
  backend.on("POST", "/api/sync/files/report-missing", ScriptedResponse::text("down", 503));
  awaitTask(access->reportMissing("tok", "u/1/doc-1"));
  EXPECT_EQ(lines.back(), "Quorvel: could not report a missing file");
}

TEST_F(SyncedFileAccessTest, AFailedOrEmptyTicketFallsBackForThatDownloadOnly) {
  backend.on("GET", kBackendPath, chunked({"data"}));
  backend.on("POST", kTicketPath, ScriptedResponse::json({{"message", "x"}}, 500));
  awaitTask(fetch());
  backend.on("POST", kTicketPath, ScriptedResponse::json({{"url", "  "}}));
  awaitTask(fetch());
  // Two of each: the second fetch asked for a ticket again, so the first failure did not switch
  // the signed route off.
  EXPECT_EQ(backend.requestsTo(kBackendPath).size(), 2u);
  EXPECT_EQ(backend.requestsTo(kTicketPath).size(), 2u);
  EXPECT_TRUE(access->signedDownloadsEnabled());
  EXPECT_EQ(readFile(target()), "data");
}

TEST_F(SyncedFileAccessTest, CancellationEndsTheFetchWithoutFallback) {
  // Cancelled while the ticket was pending: the ticket's failure ends the fetch.
  backend.on("POST", kTicketPath, [this](const RecordedRequest&) {
    // Set while the ticket request is being answered. The same 500 without cancellation would lead
    // to the backend, as the test before shows.
    cancel = true;
    return ScriptedResponse::json({{"message", "x"}}, 500);
  });
  EXPECT_EQ(failureOf(fetch()).key(), "requestFailed");
  EXPECT_TRUE(backend.requestsTo(kBackendPath).empty());

  // Cancelled during the backend download.
  cancel = false;
  // A ticket without an address sends the fetch to the backend, where the second cancellation
  // takes place.
  backend.on("POST", kTicketPath, ScriptedResponse::json(nlohmann::json::object()));
  backend.on("GET", kBackendPath, [this](const RecordedRequest&) {
    cancel = true;
    return chunked({"a", "b"});
  });
  EXPECT_EQ(failureOf(fetch()).key(), "downloadCancelled");
  EXPECT_TRUE(access->signedDownloadsEnabled());
  // The target did not exist before this test, so neither cancelled fetch may have created it.
  EXPECT_FALSE(fs::exists(target()));
  expectNoPartFile();
}

}  // namespace
}  // namespace quorvel::testing
