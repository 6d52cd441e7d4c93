/*
 * Runs the account export against real files in a temporary directory and checks the zip it
 * writes, the saving of that zip to a chosen place, and the removal of folders left behind. A test
 * takes the small input from input(), adds documents or notes that point at files it has just
 * written, and has build() carry the export through to a finished archive. readZip then gives back
 * the entries in archive order, so the tests compare paths, methods, times, modes and bytes. The
 * symlink test instead calls the prepare and write steps apart, to change the disk between them. A
 * test that gets an archive disposes of it itself, and the export folders left in temporary() show
 * whether the clean-up worked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/repositories/portability/account_export_saver.h"
#include "app/repositories/portability/account_export_service.h"
#include "app/services/managed_files/managed_file_service.h"
#include "tests/repositories/portability/zip_reading.h"
#include "tests/support/await_task.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

// Sets the access and modification times of the path itself: with AT_SYMLINK_NOFOLLOW a link would
// get the time, not its target. The assertion leaves only this helper when it fails, so the
// calling test runs on with a recorded failure.
void setModified(const fs::path& path, system_clock::time_point when) {
  // The cast drops the fraction and the nanoseconds are set to zero, so 1'700'000'000.9 seconds is
  // stored as 1'700'000'000.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file of `size` bytes that deflate shrinks to almost nothing.
void writeZeros(const fs::path& path, int64_t size) {
  std::ofstream out(path, std::ios::binary);
  // Seeking past the end and writing one byte gives the full length, with the gap reading as
  // zeros. For a size of 10 the byte lands at offset 9. The size must be at least 1.
  out.seekp(size - 1);
  out.put('\0');
}

std::vector<std::string> pathsOf(const std::vector<ZipEntryRead>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(entry.path);
  return paths;
}

// Names of the export folders still in the directory, in no set order. An empty result means that
// nothing was left behind. The directory must exist, since the iterator throws otherwise.
std::vector<std::string> exportFoldersIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(kExportFolderPrefix)) names.push_back(name);
  }
  return names;
}

// The default list id matches the one list that input() makes, which is why these documents land
// under "documents/Papiers é/".
std::shared_ptr<DocumentItem> document(std::string title, std::string fileName,
                                       std::string filePath, std::string listId = "docs") {
  auto item = std::make_shared<DocumentItem>();
  // The id is copied from the title before the title is moved away; the other way round it could
  // end up empty.
  item->id = title;
  item->title = std::move(title);
  item->fileName = std::move(fileName);
  item->filePath = std::move(filePath);
  item->listId = std::move(listId);
  return item;
}

class AccountExportZipTest : public TempDirTest {
 protected:
  // The base set-up comes first because the paths here are built on tempPath(). The managed root
  // and the export's temporary folder are siblings, so archives are not written among the files
  // being exported. The service is created here, so `files` is null until this has run.
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(root() / "files" / "documents");
    fs::create_directories(root() / "files" / "notes");
    fs::create_directories(temporary());
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return root(); };
    locations.documentsDirectory = [] { return std::optional<fs::path>(); };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files = std::make_unique<ManagedFileService>(locations);
    folders.temporary = temporary();
  }

  fs::path root() const { return tempPath() / "support"; }
  fs::path temporary() const { return tempPath() / "tmp"; }

  // The least input the tests share: a file name and one document list, with no tasks or notes.
  // The accent in the list name makes the archive paths carry a character outside ASCII.
  AccountExportInput input() {
    AccountExportInput made;
    made.fileName = "quorvel-export-2025-03-07.zip";
    auto list = std::make_shared<TaskList>();
    list->id = "docs";
    list->name = "Papiers é";
    made.documentLists = {list};
    return made;
  }

  // Waits for the task before returning, so the local service outlives the work it started. The
  // caller must dispose of the archive, or its folder stays in temporary().
  AccountExportArchive build(AccountExportInput made) {
    AccountExportService service(*files, folders);
    return awaitTask(service.build(std::move(made)));
  }

  std::unique_ptr<ManagedFileService> files;
  AccountExportFolders folders;
};

TEST_F(AccountExportZipTest, DeviceFilesAreStreamedWithTheirTimeAndModeAndStoredAboveTheLimit) {
  // The two sizes sit on either side of the bound: a file of exactly kExportDeflateLimit bytes is
  // still deflated (method 8), and one byte more makes it stored (method 0).
  writeZeros(root() / "files/documents/small.bin", kExportDeflateLimit);
  writeZeros(root() / "files/documents/large.bin", kExportDeflateLimit + 1);
  fs::permissions(root() / "files/documents/small.bin", fs::perms(0640));
  const auto when = system_clock::time_point(std::chrono::seconds(1'700'000'000));
  setModified(root() / "files/documents/small.bin", when + std::chrono::milliseconds(900));

  AccountExportInput made = input();
  // Newest first, as the documents holder gives them.
  made.documents = {document("Small", "small.bin", "files/documents/small.bin"),
                    document("Large", "large.bin", "files/documents/large.bin")};
  AccountExportArchive archive = build(std::move(made));

  auto entries = readZip(archive.path());
  // Asserted rather than expected, because the checks below index entries up to 6 and rely on this
  // order.
  ASSERT_EQ(pathsOf(entries),
            (std::vector<std::string>{"README.txt", "tasks.csv", "tasks.json", "events.csv",
                                      "events.json", "documents/Papiers é/small.bin",
                                      "documents/Papiers é/large.bin"}));
  EXPECT_EQ(entries[5].method, 8);
  EXPECT_EQ(entries[6].method, 0);
  EXPECT_EQ(entries[5].bytes.size(), static_cast<size_t>(kExportDeflateLimit));
  EXPECT_EQ(entries[6].bytes.size(), static_cast<size_t>(kExportDeflateLimit + 1));
  // Whole seconds, rounded down; the file's own permission bits.
  EXPECT_EQ(entries[5].mtime, 1'700'000'000);
  EXPECT_EQ(entries[5].mode, 0640);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(entries[i].method, 8) << entries[i].path;
  // The archive is the user's alone, in a private folder.
  struct stat info {};
  ASSERT_EQ(::stat(archive.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fs::path(archive.path()).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(archive.length(), static_cast<int64_t>(fs::file_size(archive.path())));
  disposeArchive(archive);
  EXPECT_TRUE(exportFoldersIn(temporary()).empty());
}

TEST_F(AccountExportZipTest, MissingFilesAreListedLastInNoteThenDocumentOrder) {
  writeZeros(root() / "files/notes/seen.png", 10);
  writeZeros(root() / "files/documents/there.txt", 10);
  auto note = std::make_shared<Note>();
  note->id = "n1";
  // No list in the input has this id, and the note is expected under the folder "Notes".
  note->listId = "gone";
  note->title = "Plan";
  // A device picture, one that is not on this device, a data picture of a type not kept.
  note->contentJson =
      R"([{"insert":{"_type":"image","source_type":"file","source":"files/notes/seen.png"}},)"
      R"({"insert":{"_type":"image","source_type":"file","source":"files/notes/away.png"}},)"
      R"({"insert":{"_type":"image","source_type":"data","source":"data:image/svg+xml;base64,AAAA"}},)"
      R"({"insert":"\n"}])";
  AccountExportInput made = input();
  made.notes = {note};
  made.documents = {document("Never", "never.pdf", ""),
                    document("There", "there.txt", "files/documents/there.txt")};
  AccountExportArchive archive = build(std::move(made));

  auto entries = readZip(archive.path());
  ASSERT_EQ(pathsOf(entries),
            (std::vector<std::string>{"README.txt", "tasks.csv", "tasks.json", "events.csv",
                                      "events.json", "notes/Notes/Plan.md",
                                      "notes/Notes/Plan.assets/1.png",
                                      "documents/Papiers é/there.txt", "documents/MISSING.txt"}));
  // Pictures are numbered by their place in the note, whether or not they could be kept: the first
  // is written as 1.png, the absent one is listed as 2.png, and the third as a bare 3 without an
  // extension. The document with an empty path follows the note's pictures, though it stands first
  // among the documents.
  EXPECT_TRUE(entries.back().bytes.ends_with(
      "\n\nnotes/Notes/Plan.assets/2.png\nnotes/Notes/Plan.assets/3\n"
      "documents/Papiers é/never.pdf\n"))
      << entries.back().bytes;
  disposeArchive(archive);
}

TEST_F(AccountExportZipTest, OnlyFilesBelowTheManagedRootGoIn) {
  const fs::path secret = tempPath() / "secret.txt";
  writeFile(secret, "private key");
  writeFile(root() / "files/documents/mine.txt", "mine");
  fs::create_symlink(secret, root() / "files/documents/link.txt");
  fs::create_directories(root() / "files/escape");
  // This link leads to the directory that holds the secret, so "up/secret.txt" names an existing
  // file reached through a linked folder, while link.txt is itself the link.
  fs::create_directory_symlink(tempPath(), root() / "files/documents/up");
  struct Case {
    std::string storedPath;
    bool included;
  };
  const std::vector<Case> cases = {
      {"files/documents/mine.txt", true},
      {(root() / "files/documents/mine.txt").string(), true},
      {secret.string(), false},
      {"../secret.txt", false},
      {"files/documents/../../secret.txt", false},
      {"files/documents/link.txt", false},
      {"files/documents/up/secret.txt", false},
      {"", false},
  };
  for (const Case& c : cases) {
    AccountExportInput made = input();
    made.documents = {document("Doc", "doc.txt", c.storedPath)};
    // Only the preparing step runs here: a document is either queued in job.files or recorded in
    // job.missing, and no archive is written.
    AccountExportJob job = AccountExportService::prepare(made, files->root());
    EXPECT_EQ(job.files.size(), c.included ? 1u : 0u) << c.storedPath;
    EXPECT_EQ(job.missing.size(), c.included ? 0u : 1u) << c.storedPath;
  }
  // A link put in place after the check is not followed either.
  AccountExportInput made = input();
  made.documents = {document("Doc", "doc.txt", "files/documents/swap.txt")};
  writeFile(root() / "files/documents/swap.txt", "fine");
  AccountExportJob job = AccountExportService::prepare(made, files->root());
  // The file must be accepted as a regular one first; otherwise the exchange below would not reach
  // the check made while writing.
  ASSERT_EQ(job.files.size(), 1u);
  fs::remove(root() / "files/documents/swap.txt");
  fs::create_symlink(secret, root() / "files/documents/swap.txt");
  // prepare() is given only the input and the managed root, so the place to write to is filled in
  // by hand.
  job.folders = folders;
  AccountExportArchive archive = writeAccountExportZip(job);
  auto entries = readZip(archive.path());
  // A file that is refused while writing is reported like one missing from the start, so the list
  // closes the archive.
  EXPECT_EQ(entries.back().path, "documents/MISSING.txt");
  for (const auto& entry : entries) EXPECT_EQ(entry.bytes.find("private key"), std::string::npos);
  disposeArchive(archive);
}

TEST_F(AccountExportZipTest, AFailedWriteLeavesNoFolder) {
  AccountExportInput made = input();
  // The slashes name folders that do not exist, which makes the write fail. The exception must
  // come out through the awaited task, with the export folder already removed.
  made.fileName = "no/such/folder.zip";
  AccountExportService service(*files, folders);
  EXPECT_THROW(awaitTask(service.build(std::move(made))), std::exception);
  EXPECT_TRUE(exportFoldersIn(temporary()).empty());
}

TEST_F(AccountExportZipTest, SavingCopiesOverTheChosenFileOrDoesNothingWhenCancelled) {
  AccountExportArchive archive = build(input());
  const fs::path target = tempPath() / "saved.zip";
  writeFile(target, "old");
  std::optional<std::string> chosen;
  std::string suggested;
  // Stands in for the file chooser. It captures by reference, so setting `chosen` later changes
  // the answer of the same saver: an empty optional means cancelled, a path means save there.
  AccountExportSaver saver([&](std::string name) -> Task<std::optional<std::string>> {
    suggested = name;
    co_return chosen;
  });

  EXPECT_EQ(awaitTask(saver.save(archive, "quorvel-export-2025-03-07.zip")),
            AccountExportSaveResult::cancelled);
  EXPECT_EQ(suggested, "quorvel-export-2025-03-07.zip");
  EXPECT_EQ(readFile(target), "old");

  chosen = target.string();
  EXPECT_EQ(awaitTask(saver.save(archive, "x.zip")), AccountExportSaveResult::saved);
  EXPECT_EQ(readFile(target), readFile(archive.path()));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Kept before the archive is disposed of, as there is nothing to compare the target with
  // afterwards.
  const std::string saved = readFile(target);
  disposeArchive(archive);
  EXPECT_TRUE(exportFoldersIn(temporary()).empty());
  // The archive gone, the copy fails and the file saved before stays whole, with nothing beside.
  EXPECT_THROW(awaitTask(saver.save(archive, "x.zip")), std::exception);
  EXPECT_EQ(readFile(target), saved);
  size_t beside = 0;
  // Looks in the target's own directory for names starting with a dot and the target's name, which
  // a half-finished copy might leave.
  for (const auto& entry : fs::directory_iterator(tempPath())) {
    if (entry.path().filename().string().starts_with(".saved.zip")) ++beside;
  }
  EXPECT_EQ(beside, 0u);
}

TEST_F(AccountExportZipTest, TheSweepRemovesOnlyOwnStaleRealExportFolders) {
  const auto now = system_clock::now();
  const fs::path dir = temporary();
  struct Case {
    std::string name;
    enum Kind { folder, emptyFolder, file, link } kind;
    int hoursOld;
    bool otherOwner;
    bool swept;
  };
  // Ages of 7 and 5 hours fall on either side of the limit. The other rows are kept for one reason
  // each: a plain file, a different prefix, a link, or an owner that does not match.
  const std::vector<Case> cases = {
      {"quorvel-export-old", Case::folder, 7, false, true},
      {"quorvel-export-recent", Case::folder, 5, false, false},
      {"quorvel-export-empty", Case::emptyFolder, 7, false, true},
      {"quorvel-export-file", Case::file, 7, false, false},
      {"other-export-old", Case::folder, 7, false, false},
      {"quorvel-export-link", Case::link, 7, false, false},
      {"quorvel-export-theirs", Case::folder, 7, true, false},
  };
  const fs::path linked = tempPath() / "linked";
  fs::create_directories(linked);
  writeFile(linked / "keep.txt", "keep");
  setModified(linked / "keep.txt", now - hours(7));
  for (const Case& c : cases) {
    // Each case alone, so "another owner" can be told by the owner the sweep looks for.
    fs::path path = dir / c.name;
    switch (c.kind) {
      case Case::folder:
        fs::create_directories(path);
        writeFile(path / "quorvel-export.zip", "zip");
        setModified(path / "quorvel-export.zip", now - hours(c.hoursOld));
        // The folder's time is set last, because creating the file inside it would bring its
        // modification time back to the present.
        setModified(path, now - hours(c.hoursOld));
        break;
      case Case::emptyFolder:
        fs::create_directories(path);
        setModified(path, now - hours(c.hoursOld));
        break;
      case Case::file:
        writeFile(path, "zip");
        setModified(path, now - hours(c.hoursOld));
        break;
      case Case::link:
        fs::create_directory_symlink(linked, path);
        break;
    }
    // The folder always belongs to the user running the test, so another owner is imitated by
    // having the sweep look for the next user id.
    sweepStaleAccountExports(dir, now, c.otherOwner ? ::getuid() + 1 : ::getuid());
    // symlink_status looks at the link itself, so a link counts as present whatever has become of
    // its target.
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.swept) << c.name;
  }
  // The sweep must not have reached through the link and emptied the folder behind it.
  EXPECT_TRUE(fs::exists(linked / "keep.txt"));
}

}  // namespace
}  // namespace quorvel::testing
