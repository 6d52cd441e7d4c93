/*
 * Runs ManagedFileService against real folders in a temporary directory. Stored paths are relative
 * to a root; the tests check how they are built from record ids and file names, turned into
 * absolute paths and kept from leading out of the root, also through symbolic links. Content
 * reaches its target through a writer's part file, which finish() turns into the target and
 * abort() removes. Further tests cover moving old box files out of the documents directory and the
 * modes of what is created or found, 0700 for folders and 0600 for files. The umask belongs to the
 * whole process, so the tests that change it put it back.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/file_preference_store.h"
#include "app/services/synced_file_cache.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

// The root and the outside folder are siblings below the temporary directory, so
// "../elsewhere/..." really leads from one to the other and a path that escapes would hit an
// existing file.
class ManagedFileServiceTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(root());
    fs::create_directories(outside());
  }

  fs::path root() const { return tempPath() / "support"; }
  fs::path outside() const { return tempPath() / "elsewhere"; }
  std::string rootText() const { return root().string(); }

  // The functions capture the fixture and read its fields at each call, so a service made from
  // them must not outlive the test, and a test can steer it by setting documents or failRename.
  ManagedFileLocations locations() {
    ManagedFileLocations result;
    result.supportDirectory = [this] { return root(); };
    result.documentsDirectory = [this]() { return documents; };
    result.rename = [this](const fs::path& from, const fs::path& to) {
      // Noted before the failure is thrown, so refused renames are counted as well.
      renameAttempts.push_back(from.filename().string());
      if (failRename) {
        // This is the error a rename between two file systems gives, where the content has to be
        // copied instead.
        throw fs::filesystem_error("rename", from, to,
                                   std::make_error_code(std::errc::cross_device_link));
      }
      fs::rename(from, to);
    };
    return result;
  }

  // Empty means that there is no documents directory to take old files from.
  std::optional<fs::path> documents;
  bool failRename = false;
  std::vector<std::string> renameAttempts;
};

// The id becomes the file's name and the given file name supplies just the extension.
TEST(ManagedPathTest, BuildRelativePathSanitisesSegmentsAndLowerCasesTheExtension) {
  struct Case {
    std::string recordId, folder, fileName, expected;
  };
  // Each run of unsuitable characters becomes one underscore: "a b/c" gives "a_b_c" and "///"
  // gives "_". A blank id falls back to "file", and an id made of dots alone becomes "_". A dot
  // counts as the start of an extension when it stands in the last part of the name, with text on
  // both sides of it; both kinds of slash separate parts, so "C:\dir.v2\file" has none.
  const std::vector<Case> cases = {
      {"a b/c", "documents", "Report.PDF", "files/documents/a_b_c.pdf"},
      {"   ", "documents", "x.png", "files/documents/file.png"},
      {"///", "documents", "x", "files/documents/_"},
      {"id", "task_attachments", ".profile", "files/task_attachments/id"},
      {"id", "documents", "name.", "files/documents/id"},
      {"id", "documents", "README", "files/documents/id"},
      {"id", "documents", "backup.tar.gz", "files/documents/id.gz"},
      {"id", "documents", "C:\\dir.v2\\file", "files/documents/id"},
      {"id", "documents", "dir/Photo.JPEG", "files/documents/id.jpeg"},
      // Hostile ids never name the folder itself, its parent or another folder.
      {"..", "documents", "x", "files/documents/_"},
      {".", "documents", "x", "files/documents/_"},
      {"../../etc/passwd", "documents", "", "files/documents/.._.._etc_passwd"},
      {"id", "../..", "x", "files/.._../id"},
      {"Ünïcode id", "scratchpad", "a.Ä", "files/scratchpad/_n_code_id.ä"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ManagedFileService::buildRelativePath(c.recordId, c.folder, c.fileName), c.expected)
        << c.recordId << " / " << c.fileName;
  }
}

TEST(ManagedPathTest, ServerGivenNamesAreCutToFitTheFileSystem) {
  // 300 characters are more than the 255 bytes that common Linux file systems allow for one name.
  const std::string longId(300, 'a');
  const std::string longExtension = "a." + std::string(300, 'x');
  struct Case {
    std::string recordId, folder, fileName;
  };
  // Id, folder and extension are made too long singly and together. In the fourth case neither
  // part exceeds the limit by itself, but 150 + 1 + 150 characters do.
  const std::vector<Case> cases = {
      {longId, "documents", "x.pdf"},
      {"id", "documents", longExtension},
      {longId, std::string(300, 'f'), longExtension},
      {std::string(150, 'b'), "documents", "x." + std::string(150, 'y')},
      {"id", "documents", "x.p\n\x01\x7fng"},
      {"id", "documents", "x." + std::string(20, '\x01')},
  };
  for (const Case& c : cases) {
    const std::string path =
        ManagedFileService::buildRelativePath(c.recordId, c.folder, c.fileName);
    for (const auto& segment : fs::path(path)) {
      // Room is left for a writer's ".<n>.part".
      EXPECT_LE(segment.string().size() + std::string(".99.part").size(), 255u) << path;
    }
    EXPECT_EQ(path.find_first_of("\x01\n\x7f"), std::string::npos) << path;
  }
  // Control characters are dropped, not replaced, so "p", "\n", "\x01", "ng" joins up to "png".
  EXPECT_EQ(ManagedFileService::buildRelativePath("id", "documents", "x.p\n\x01ng"),
            "files/documents/id.png");
  // An extension made of nothing but control characters leaves no extension, and no trailing dot
  // either.
  EXPECT_EQ(
      ManagedFileService::buildRelativePath("id", "documents", "x." + std::string(20, '\x01')),
      "files/documents/id");
  // An extension is cut to 16 characters: 40 times "X" becomes 16 times "x".
  EXPECT_EQ(ManagedFileService::buildRelativePath("id", "documents", "a." + std::string(40, 'X')),
            "files/documents/id." + std::string(16, 'x'));
  // Ids that share a long beginning still name different files.
  EXPECT_NE(ManagedFileService::buildRelativePath(longId + "1", "documents", "x.pdf"),
            ManagedFileService::buildRelativePath(longId + "2", "documents", "x.pdf"));
}

// Really writes the files, so the file system itself judges the shortened names, with the part
// file's ending included.
TEST_F(ManagedFileServiceTest, AFileWithAServerGivenLongNameIsWrittenAndFound) {
  ManagedFileService service(locations());
  ManagedFileWriter writer =
      service.openWrite(std::string(300, 'r'), "documents", "a." + std::string(300, 'e'));
  writer.write("bytes");
  awaitTask(writer.finish());
  EXPECT_TRUE(service.exists(writer.storedPath()));
  const std::string stored =
      awaitTask(service.writeBytes("png", "profile", "pic." + std::string(300, 'p')));
  EXPECT_EQ(readFile(service.resolvePath(stored)), "png");
}

TEST_F(ManagedFileServiceTest, ResolvePathStaysInsideTheRoot) {
  ManagedFileService service(locations());
  const std::string r = rootText();
  struct Case {
    std::string stored, expected;
  };
  // Backslashes count as separators and one at the front is dropped, whereas two leading slashes
  // are refused. Absolute paths are accepted if they lie below the root after "." and ".." are
  // worked out. The last case has the root's text as a prefix but is a sibling folder, so a plain
  // comparison of beginnings would wrongly accept it.
  const std::vector<Case> cases = {
      {"", ""},
      {"files/documents/a.pdf", r + "/files/documents/a.pdf"},
      {"\\files\\documents\\a.pdf", r + "/files/documents/a.pdf"},
      {"files//./x.png", r + "/files/x.png"},
      {"//files/x.png", ""},
      {r + "/files/x.png", r + "/files/x.png"},
      // Hostile or foreign stored paths resolve to nothing.
      {"/etc/passwd", ""},
      {"/home/u/a.png", ""},
      {"C:\\Users\\u\\a.png", ""},
      {"c:/x.png", ""},
      {"../outside.txt", ""},
      {"files/../../outside.txt", ""},
      {"files\\..\\..\\outside.txt", ""},
      {r + "/../elsewhere/x", ""},
      {r, ""},
      {"/", ""},
      {"\\", ""},
      {r + "x/files/a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(service.resolvePath(c.stored), c.expected) << c.stored;
}

TEST_F(ManagedFileServiceTest, ToStoredPathMakesOnlyPathsBelowTheRootRelative) {
  ManagedFileService service(locations());
  const std::string r = rootText();
  EXPECT_EQ(service.toStoredPath(r + "/files/x.png"), "files/x.png");
  // The root itself has no relative form, so it comes back unchanged, like the other paths that
  // are not below the root.
  EXPECT_EQ(service.toStoredPath(r), r);
  EXPECT_EQ(service.toStoredPath(""), "");
  EXPECT_EQ(service.toStoredPath("files/x.png"), "files/x.png");
  EXPECT_EQ(service.toStoredPath("/home/u/x.png"), "/home/u/x.png");
  // This starts with the root's text but leads to its parent, so cutting off the prefix would give
  // a wrong stored path.
  EXPECT_EQ(service.toStoredPath(r + "/../x.png"), r + "/../x.png");
}

TEST_F(ManagedFileServiceTest, SymbolicLinksCannotLeadOutOfTheRoot) {
  ManagedFileService service(locations());
  writeFile(outside() / "secret.txt", "secret");
  fs::create_directories(root() / "files");
  // One link stands for a folder on the way and the other for the file itself, since both places
  // have to be checked.
  fs::create_directory_symlink(outside(), root() / "files" / "escape");
  fs::create_symlink(outside() / "secret.txt", root() / "files" / "link.txt");
  writeFile(root() / "files" / "inside.txt", "in");
  fs::create_symlink(root() / "files" / "inside.txt", root() / "files" / "alias.txt");

  // A path that leads out behaves like a missing file: no path, no size, no hash, and deleting it
  // does nothing.
  for (const std::string stored : {"files/escape/secret.txt", "files/link.txt"}) {
    EXPECT_EQ(service.resolvePath(stored), "") << stored;
    EXPECT_FALSE(service.exists(stored));
    EXPECT_EQ(service.sizeOf(stored), 0);
    EXPECT_EQ(awaitTask(service.computeHash(stored)), std::nullopt);
    service.deleteFile(stored);
  }
  // Shows that the deletes in the loop did not reach the file behind the links.
  EXPECT_EQ(readFile(outside() / "secret.txt"), "secret");
  // A write through a link that leaves the root is refused.
  EXPECT_THROW(service.openWrite("x", "escape", "a.txt"), fs::filesystem_error);
  // Now the usual folder name is itself the link, so the refusal cannot depend on an unusual name.
  fs::remove(root() / "files" / "escape");
  fs::create_directory_symlink(outside(), root() / "files" / "documents");
  EXPECT_THROW(service.openWrite("x", "documents", "a.txt"), fs::filesystem_error);
  // The refusal has to come before the part file is created, or an empty one would be left
  // outside.
  EXPECT_FALSE(fs::exists(outside() / "x.txt.part"));
}

// A link that another process puts on the way after the check looks like one that stays inside:
// none is followed, at any step.
TEST_F(ManagedFileServiceTest, NoLinkIsFollowedEvenOneThatStaysInside) {
  // Both links point to places inside the root, so a check of the final location alone would let
  // them through.
  ManagedFileService service(locations());
  const fs::path documents = root() / "files" / "documents";
  writeFile(documents / "doc.pdf", "doc");
  fs::create_directory_symlink(documents, root() / "files" / "alias");
  fs::create_symlink(documents / "doc.pdf", documents / "alias.pdf");

  for (const std::string stored : {"files/alias/doc.pdf", "files/documents/alias.pdf"}) {
    EXPECT_FALSE(service.exists(stored)) << stored;
    EXPECT_EQ(service.sizeOf(stored), 0) << stored;
    EXPECT_EQ(awaitTask(service.computeHash(stored)), std::nullopt) << stored;
  }
  EXPECT_THROW(service.openWrite("x", "alias", "a.txt"), fs::filesystem_error);
  // An import is refused like a direct write, although its source is an ordinary file.
  EXPECT_THROW(
      awaitTask(service.importFile("x", "alias", "a.txt", (documents / "doc.pdf").string())),
      fs::filesystem_error);
  EXPECT_FALSE(fs::exists(documents / "x.txt"));
  EXPECT_FALSE(fs::exists(documents / "x.txt.part"));

  // Here the link is a folder on the way, so nothing is deleted; below, the link is the last part
  // of the path and is removed without touching what it points to.
  service.deleteFile("files/alias/doc.pdf");
  EXPECT_EQ(readFile(documents / "doc.pdf"), "doc");
  service.deleteFile("files/documents/alias.pdf");  // the link itself goes
  EXPECT_FALSE(fs::is_symlink(documents / "alias.pdf"));
  EXPECT_EQ(readFile(documents / "doc.pdf"), "doc");
}

TEST_F(ManagedFileServiceTest, DeleteNeverReachesOutsideTheRoot) {
  ManagedFileService service(locations());
  writeFile(outside() / "keep.txt", "keep");
  writeFile(root() / "files" / "documents" / "a.txt", "a");
  // Tried both as an absolute path and as a relative one that climbs out of the root.
  service.deleteFile((outside() / "keep.txt").string());
  service.deleteFile("../elsewhere/keep.txt");
  service.deleteFile("files/documents");  // a folder is not a file
  // Deleting a file that is not there has to pass without an exception.
  service.deleteFile("files/documents/missing.txt");
  EXPECT_TRUE(fs::exists(outside() / "keep.txt"));
  EXPECT_TRUE(fs::exists(root() / "files" / "documents"));

  service.deleteFile("files/documents/a.txt");
  EXPECT_FALSE(fs::exists(root() / "files" / "documents" / "a.txt"));
}

TEST_F(ManagedFileServiceTest, NormalizeImportsAnOutsideFileOnceAndKeepsWhatItCannotUse) {
  ManagedFileService service(locations());
  writeFile(outside() / "Photo.PNG", "png bytes");
  std::string source = (outside() / "Photo.PNG").string();

  // "rec 1" and "Photo.PNG" give "rec_1.png". The import is a copy: the source is still there
  // afterwards and no part file is.
  std::string stored =
      awaitTask(service.normalizeStoredPath("rec 1", "documents", "Photo.PNG", source));
  EXPECT_EQ(stored, "files/documents/rec_1.png");
  EXPECT_EQ(readFile(root() / stored), "png bytes");
  EXPECT_TRUE(fs::exists(source));
  EXPECT_FALSE(fs::exists(root() / (stored + ".part")));

  // Again with the stored path: nothing more is copied.
  fs::remove(source);
  // With the source gone a second import could not succeed, so getting the path back shows that it
  // was recognised as already stored.
  EXPECT_EQ(awaitTask(service.normalizeStoredPath("rec 1", "documents", "Photo.PNG", stored)),
            stored);
  // An absolute path below the root is just made relative. The file keeps its name "rec_1.png"
  // even though another record id is given.
  EXPECT_EQ(
      awaitTask(service.normalizeStoredPath("r", "documents", "x", rootText() + "/" + stored)),
      stored);
  EXPECT_EQ(awaitTask(service.normalizeStoredPath("r", "documents", "x", "")), "");
  // A missing outside file keeps its path, which still resolves to nothing.
  EXPECT_EQ(awaitTask(service.normalizeStoredPath("r", "documents", "x", source)), source);
  EXPECT_EQ(service.resolvePath(source), "");
}

TEST_F(ManagedFileServiceTest, ImportFileReplacesTheTargetAndSkipsItself) {
  ManagedFileService service(locations());
  writeFile(outside() / "a.txt", "first");
  std::string stored =
      awaitTask(service.importFile("id", "documents", "a.txt", (outside() / "a.txt").string()));
  writeFile(outside() / "a.txt", "second");
  // The same id, folder and extension lead to the same target, so the second import replaces the
  // first.
  awaitTask(service.importFile("id", "documents", "a.txt", (outside() / "a.txt").string()));
  EXPECT_EQ(readFile(root() / stored), "second");

  // Source and target are one file here. Opening the target for writing as usual could destroy
  // what is to be copied, so the content is checked afterwards.
  EXPECT_EQ(awaitTask(service.importFile("id", "documents", "a.txt", service.resolvePath(stored))),
            stored);
  EXPECT_EQ(readFile(root() / stored), "second");

  // A source has to be given as an absolute path.
  EXPECT_THROW(awaitTask(service.importFile("id", "documents", "a.txt", "relative.txt")),
               fs::filesystem_error);
  EXPECT_THROW(awaitTask(service.importFile("id2", "documents", "a.txt",
                                            (outside() / "missing.txt").string())),
               fs::filesystem_error);
  // A failed import must not leave an empty target that would later pass for the real file.
  EXPECT_FALSE(service.exists("files/documents/id2.txt"));
}

TEST_F(ManagedFileServiceTest, AnAbortedWriteLeavesNeitherPartFileNorChangedTarget) {
  ManagedFileService service(locations());
  writeFile(root() / "files" / "documents" / "doc.pdf", "old content");
  {
    // "new.PDF" leads to the same stored path as the existing doc.pdf, so this writer would
    // replace that file if it were finished.
    ManagedFileWriter writer = service.openWrite("doc", "documents", "new.PDF");
    EXPECT_EQ(writer.storedPath(), "files/documents/doc.pdf");
    writer.write("new ");
    writer.write("cont");
    EXPECT_TRUE(fs::exists(writer.partFile()));
    writer.abort();
    EXPECT_FALSE(fs::exists(writer.partFile()));
  }
  {
    // Dropped half-way, as when the download's task is destroyed.
    ManagedFileWriter writer = service.openWrite("doc", "documents", "new.pdf");
    // Neither finish() nor abort() is called, so the cleaning up has to happen in the writer's
    // destructor.
    writer.write("half");
  }
  EXPECT_EQ(readFile(root() / "files" / "documents" / "doc.pdf"), "old content");
  EXPECT_FALSE(fs::exists(root() / "files" / "documents" / "doc.pdf.part"));

  // A part file left by a crash is replaced; finishing replaces the target.
  writeFile(root() / "files" / "documents" / "doc.pdf.part", "stale leftover bytes");
  // The leftover is 20 bytes long and the new content 3, so a part file that was written over
  // without being emptied would show up as extra bytes in the target.
  ManagedFileWriter writer = service.openWrite("doc", "documents", "new.pdf");
  writer.write("new");
  awaitTask(writer.finish());
  EXPECT_EQ(readFile(root() / "files" / "documents" / "doc.pdf"), "new");
  EXPECT_FALSE(fs::exists(writer.partFile()));
}

TEST_F(ManagedFileServiceTest, TwoDownloadsOfOneFileNeverShareAPartFile) {
  ManagedFileService service(locations());
  fs::path target = root() / "files" / "documents" / "doc.pdf";
  // Both writers are open at once for the same target, as when two downloads of one file overlap.
  ManagedFileWriter first = service.openWrite("doc", "documents", "a.pdf");
  ManagedFileWriter second = service.openWrite("doc", "documents", "a.pdf");
  EXPECT_NE(first.partFile(), second.partFile());
  first.write("first whole");
  second.write("second, cut");
  // Had the two shared a part file, this abort would have removed the first writer's bytes too.
  second.abort();
  EXPECT_TRUE(fs::exists(first.partFile())) << "the second writer leaves the first one's file";
  awaitTask(first.finish());
  EXPECT_EQ(readFile(target), "first whole");

  // Both finish: the target is one whole file, and no part file is left.
  ManagedFileWriter third = service.openWrite("doc", "documents", "a.pdf");
  ManagedFileWriter fourth = service.openWrite("doc", "documents", "a.pdf");
  third.write("third");
  fourth.write("fourth");
  // Finished in the opposite order to opening: the target holds the content of the writer that
  // finished last, not of the one opened last.
  awaitTask(fourth.finish());
  awaitTask(third.finish());
  EXPECT_EQ(readFile(target), "third");
  // Counts the entries of the folder, so a leftover part file under whatever name would be
  // noticed.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
            1);
  // Names are free again once their writers are done.
  EXPECT_EQ(service.openWrite("doc", "documents", "a.pdf").partFile(), target.string() + ".part");
}

TEST_F(ManagedFileServiceTest, HashesSizesAndBytes) {
  ManagedFileService service(locations());
  EXPECT_EQ(awaitTask(service.computeHash("")), std::nullopt);
  EXPECT_EQ(awaitTask(service.computeHash("files/none")), std::nullopt);
  EXPECT_EQ(service.sizeOf("files/none"), 0);

  std::string stored = awaitTask(service.writeBytes("abc", "profile", "Me.JPG"));
  // Without a record id the file is named "avatar", and the extension is lower-cased as for other
  // files.
  EXPECT_EQ(stored, "files/profile/avatar.jpg");
  EXPECT_EQ(service.sizeOf(stored), 3);
  // The hash is SHA-256, written as 64 lower-case hexadecimal digits.
  EXPECT_EQ(awaitTask(service.computeHash(stored)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Larger than one read block.
  std::string big(200'000, 'x');
  // "me.jpg" gives the same stored path as "Me.JPG" did, so this replaces the three bytes and
  // `stored` stays valid.
  awaitTask(service.writeBytes(big, "profile", "me.jpg"));
  EXPECT_EQ(service.sizeOf(stored), 200'000);
  EXPECT_EQ(awaitTask(service.computeHash(stored))->size(), 64u);
  EXPECT_EQ(readFile(root() / stored), big);
}

TEST_F(ManagedFileServiceTest, DeleteAllManagedFilesTakesTheStagedFilesAndKeepsTheBoxStore) {
  ManagedFileService service(locations());
  awaitTask(service.deleteAllManagedFiles());  // nothing there yet
  writeFile(root() / "files" / "documents" / "a.pdf", "a");
  writeFile(root() / "scratchpad_assets" / "photo_1.png", "p");
  writeFile(root() / "vurn" / "tasks.vurn", "box");
  awaitTask(service.deleteAllManagedFiles());
  EXPECT_FALSE(fs::exists(root() / "files"));
  EXPECT_FALSE(fs::exists(root() / "scratchpad_assets"));
  // The store lies below the same root, so deletion has to go folder by folder and cannot simply
  // empty the root.
  EXPECT_TRUE(fs::exists(root() / "vurn" / "tasks.vurn"));
}

TEST_F(ManagedFileServiceTest, StagingCopiesOrWritesPrivatelyAndRefusesPathsOutsideTheRoot) {
  ManagedFileService service(locations());
  const fs::path picked = tempPath() / "picked.png";
  writeFile(picked, "png bytes");
  // Staging returns the absolute path, unlike importFile, which returns a stored path relative to
  // the root.
  const std::string staged =
      awaitTask(service.stageFile("scratchpad_assets/picked_1.png", picked.string()));
  EXPECT_EQ(staged, rootText() + "/scratchpad_assets/picked_1.png");
  EXPECT_EQ(readFile(staged), "png bytes");
  // Masked with all permission bits so that the comparison also fails when group or others have
  // access.
  EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(root() / "scratchpad_assets").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_ANY_THROW(awaitTask(service.stageFile("../outside.png", picked.string())));
  // The target path is acceptable here and the source is what is missing; the failure must leave
  // neither the target nor its part file.
  EXPECT_ANY_THROW(
      awaitTask(service.stageFile("scratchpad_assets/gone_1.png", (tempPath() / "gone").string())));
  EXPECT_FALSE(fs::exists(root() / "scratchpad_assets" / "gone_1.png"));
  EXPECT_FALSE(fs::exists(root() / "scratchpad_assets" / "gone_1.png.part"));

  // Bytes made on this device are staged the same way.
  const std::string written =
      awaitTask(service.stageBytes("scratchpad_assets/drawn_2.png", "drawn bytes"));
  EXPECT_EQ(written, rootText() + "/scratchpad_assets/drawn_2.png");
  EXPECT_EQ(readFile(written), "drawn bytes");
  EXPECT_EQ(fs::status(written).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_ANY_THROW(awaitTask(service.stageBytes("../outside.txt", "text")));
  EXPECT_FALSE(fs::exists(tempPath() / "outside.txt"));
}

TEST_F(ManagedFileServiceTest, PrepareVurnStorageMovesLegacyBoxFiles) {
  documents = tempPath() / "Documents";
  writeFile(*documents / "tasks.vurn", "tasks");
  writeFile(*documents / "tasks.lock", "");
  writeFile(*documents / "notes.vurn", "old notes");
  // Has the right ending but is not one of the store's own names, so it has to stay with the
  // user's documents.
  writeFile(*documents / "unrelated.vurn", "mine");
  writeFile(root() / "vurn" / "notes.vurn", "current notes");
  ManagedFileService service(locations());

  EXPECT_EQ(awaitTask(service.prepareVurnStoragePath()), rootText() + "/vurn");
  EXPECT_EQ(readFile(root() / "vurn" / "tasks.vurn"), "tasks");
  EXPECT_TRUE(fs::exists(root() / "vurn" / "tasks.lock"));
  EXPECT_FALSE(fs::exists(*documents / "tasks.vurn"));
  // An existing store file wins; the old one stays where it is.
  EXPECT_EQ(readFile(root() / "vurn" / "notes.vurn"), "current notes");
  EXPECT_TRUE(fs::exists(*documents / "notes.vurn"));
  EXPECT_TRUE(fs::exists(*documents / "unrelated.vurn"));
  // The lock file moves along with its box. No rename is even tried for notes.vurn, whose place is
  // taken, or for the unrelated file.
  EXPECT_EQ(renameAttempts, (std::vector<std::string>{"tasks.vurn", "tasks.lock"}));
}

TEST_F(ManagedFileServiceTest, LegacyMoveCopiesAndDeletesWhenRenameFails) {
  documents = tempPath() / "Documents";
  writeFile(*documents / "media_items.vurn", "media");
  writeFile(*documents / "scratchpad_pages.vurn", "pages");
  // Makes each rename fail as if the two folders were on different file systems.
  failRename = true;
  ManagedFileService service(locations());

  awaitTask(service.prepareVurnStoragePath());
  EXPECT_EQ(readFile(root() / "vurn" / "media_items.vurn"), "media");
  EXPECT_EQ(readFile(root() / "vurn" / "scratchpad_pages.vurn"), "pages");
  EXPECT_FALSE(fs::exists(*documents / "media_items.vurn"));
  EXPECT_FALSE(fs::exists(*documents / "scratchpad_pages.vurn"));
  // No copy under the temporary ".moving" name may be left once the move is complete.
  EXPECT_FALSE(fs::exists(root() / "vurn" / "media_items.vurn.moving"));
  // One attempt for each of the two files: copying comes after a failed rename and does not
  // replace the attempt.
  EXPECT_EQ(renameAttempts.size(), 2u);
}

TEST_F(ManagedFileServiceTest, PrepareVurnStorageWithoutOrInsideTheDocumentsDirectory) {
  ManagedFileService service(locations());
  // The documents directory is not set yet. The store folder is still created.
  EXPECT_EQ(awaitTask(service.prepareVurnStoragePath()), rootText() + "/vurn");
  EXPECT_TRUE(fs::is_directory(root() / "vurn"));

  // The documents directory is the store itself: nothing moves.
  documents = root() / "vurn";
  // Source and target are the same file here, so a move by copying and deleting would lose it.
  writeFile(root() / "vurn" / "tasks.vurn", "tasks");
  ManagedFileService again(locations());
  awaitTask(again.prepareVurnStoragePath());
  EXPECT_TRUE(renameAttempts.empty());
  EXPECT_EQ(readFile(root() / "vurn" / "tasks.vurn"), "tasks");
}

TEST_F(ManagedFileServiceTest, ThePlatformRootIsTheApplicationSupportDirectory) {
  // Made without locations, so it works out the platform's own folder.
  ManagedFileService service;
  EXPECT_EQ(service.root(), (dataHome() / "app.quorvel.linux").string());
  // Fixed once set.
  g_setenv("XDG_DATA_HOME", (tempPath() / "other").c_str(), TRUE);
  // The changed variable must have no effect, or files stored before and after the change would
  // lie under different roots.
  EXPECT_EQ(service.resolvePath("files/a.png"),
            (dataHome() / "app.quorvel.linux" / "files" / "a.png").string());
}

mode_t modeOf(const fs::path& path) {
  // lstat looks at a link itself and not at its target. The mask 07777 keeps the set-id and sticky
  // bits, so a comparison with 0700 or 0600 also fails when one of those is set.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Every folder below `root` and `root` itself 0700, every file 0600; links are not followed.
void expectPrivateTree(const fs::path& root) {
  EXPECT_EQ(modeOf(root), 0700u) << root;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // On Linux a link's own mode is not a private one and means nothing, so links are passed over.
    // The iterator does not go into linked folders by default.
    if (entry.is_symlink()) continue;
    EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
  }
}

// Changes the umask for one scope. It applies to the whole process, so it has to be restored for
// the tests that follow.
class ScopedUmask {
 public:
  // umask() returns the mask that was set before, which the destructor then puts back.
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST_F(ManagedFileServiceTest, EveryKindOfFileIsPrivateWhateverTheUmask) {
  writeFile(outside() / "picked.txt", "picked");
  // 0000 takes no permission away, so a file created without an explicit mode would show at once;
  // 0077 hides such mistakes but must work as well.
  for (mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    // The number is written in decimal, so 0022 gives "data18". It just has to differ between
    // runs, so that each one starts with no folder.
    const fs::path data = tempPath() / ("data" + std::to_string(mask)) / "app.quorvel.linux";
    ManagedFileLocations where = locations();
    where.supportDirectory = [data] { return data; };
    ManagedFileService service(where);
    service.init();
    {
      FilePreferenceStore preferences(data / "preferences.json");
      preferences.setString("key", "value");
      EXPECT_TRUE(preferences.flush());
    }
    // Not valid JSON, so opening it as a store sets it aside as damaged.json.damaged, which has to
    // be private too.
    writeFile(data / "damaged.json", "{ not json");
    FilePreferenceStore damaged(data / "damaged.json");

    const std::string store = awaitTask(service.prepareVurnStoragePath());
    {
      vurn::VurnImpl vurn;
      vurn.init(store);
      auto& box = vurn.openBox("box");
      box.put(1, vurn::Value(1));
      // Writing the same key twice leaves an outdated value, which gives compact() something to
      // remove. The file it rewrites is among those checked below.
      box.put(1, vurn::Value(2));
      EXPECT_EQ(box.compact(), vurn::CompactionOutcome::kCompacted);
      SyncedFileCache(vurn).write("file", {"synced bytes"});
      // Has to be checked in this block, while the box is open.
      EXPECT_EQ(modeOf(fs::path(store) / "box.lock"), 0600u);  // removed at close
    }
    awaitTask(service.importFile("task", "task_attachments", "picked.txt",
                                 (outside() / "picked.txt").string()));
    awaitTask(service.writeBytes("picture", "profile", "me.png"));
    ManagedFileWriter download = service.openWrite("note", "notes", "download.pdf");
    download.write("downloaded");
    awaitTask(download.finish());
    ManagedFileWriter synced = service.openWrite("synced", "sync_files", "synced.bin");
    synced.write("synced");
    // Checked before finish(), as the part file is gone afterwards and the walk over the tree
    // would not see it.
    EXPECT_EQ(modeOf(synced.partFile()), 0600u);
    awaitTask(synced.finish());

    // expectPrivateTree looks at what it finds, so a file that was never created would go
    // unnoticed without this list.
    for (const char* name : {"preferences.json", "damaged.json.damaged", "vurn/box.vurn",
                             "files/task_attachments/task.txt", "files/notes/note.pdf",
                             "files/sync_files/synced.bin"}) {
      EXPECT_TRUE(fs::exists(data / name)) << name;
    }
    expectPrivateTree(data);
  }
}

TEST_F(ManagedFileServiceTest, TheDataRootIsPrivateWhicheverStartUpStepMakesIt) {
  ScopedUmask umask(0022);
  // Which thread creates the folder first is left to chance, so the race is repeated with a new
  // folder each time.
  for (int run = 0; run < 60; ++run) {
    const fs::path data = tempPath() / ("race" + std::to_string(run)) / "app.quorvel.linux";
    ManagedFileLocations where = locations();
    where.supportDirectory = [data] { return data; };
    ManagedFileService service(where);
    service.init();
    // Opening a writer creates the folders down to files/profile, while the preference store below
    // creates the same root from the main thread.
    std::thread files([&service] {
      ManagedFileWriter writer = service.openWrite("avatar", "profile", "me.png");
      // The file is not wanted, just the folders that were made for it.
      writer.abort();
    });
    {
      FilePreferenceStore preferences(data / "preferences.json");
      preferences.setString("key", "value");
      EXPECT_TRUE(preferences.flush());
    }
    // Both sides have to be done before the modes are read, or the walk could meet a file that is
    // about to disappear.
    files.join();
    // Stops at the first failing run instead of reporting the same fault for the remaining ones.
    ASSERT_EQ(modeOf(data), 0700u) << run;
    expectPrivateTree(data);
  }
}

TEST_F(ManagedFileServiceTest, AnEarlierVersionsFilesAndFoldersAreMadePrivateAtStart) {
  ScopedUmask umask(0022);
  writeFile(root() / "preferences.json", "{}");
  writeFile(root() / "vurn" / "tasks.vurn", "tasks");
  writeFile(root() / "files" / "task_attachments" / "a.txt", "attachment");
  writeFile(outside() / "theirs.txt", "not ours");
  fs::permissions(outside() / "theirs.txt", fs::perms(0644));
  // A link below the root to a file that is not the service's own: changing modes through it would
  // alter the file outside.
  fs::create_symlink(outside() / "theirs.txt", root() / "files" / "link.txt");
  documents = tempPath() / "Documents";
  writeFile(*documents / "notes.vurn", "notes");
  failRename = true;  // copied across, not renamed
  // The empty name stands for the root itself. The modes are set explicitly, so the starting point
  // is the same whatever mode the files were created with.
  for (const char* folder : {"", "vurn", "files", "files/task_attachments"}) {
    fs::permissions(root() / folder, fs::perms(0755));
  }
  for (const char* file : {"preferences.json", "vurn/tasks.vurn", "files/task_attachments/a.txt"}) {
    fs::permissions(root() / file, fs::perms(0644));
  }
  ManagedFileService service(locations());

  // Called without init() before it, so this call alone has to bring the old modes into line.
  awaitTask(service.prepareVurnStoragePath());
  expectPrivateTree(root());
  EXPECT_EQ(readFile(root() / "vurn" / "notes.vurn"), "notes");
  // The outside file still has the mode it was given, so the link to it was not followed.
  EXPECT_EQ(modeOf(outside() / "theirs.txt"), 0644u);
}

// A data folder kept on another disk through a link the user made: what lies in it is made
// private, what a link below it leads to is not.
TEST_F(ManagedFileServiceTest, ADataFolderThatIsALinkIsMadePrivateButNoLinkBelowIt) {
  ScopedUmask umask(0);
  const fs::path disk = tempPath() / "disk" / "quorvel";
  writeFile(disk / "preferences.json", "{}");
  writeFile(disk / "files" / "documents" / "doc.pdf", "pdf");
  writeFile(outside() / "theirs.txt", "not ours");
  // Lies below the data folder, so it must not be followed, unlike the link that leads to the data
  // folder itself.
  fs::create_directory_symlink(outside(), disk / "files" / "theirs");
  for (const char* folder : {"", "files", "files/documents"}) {
    fs::permissions(disk / folder, fs::perms(0755));
  }
  for (const char* file : {"preferences.json", "files/documents/doc.pdf"}) {
    fs::permissions(disk / file, fs::perms(0644));
  }
  // Set to open modes so that a change made through the link would be visible in the checks at the
  // end.
  fs::permissions(outside(), fs::perms(0755));
  fs::permissions(outside() / "theirs.txt", fs::perms(0644));
  const fs::path linked = tempPath() / "linked" / "app.quorvel.linux";
  fs::create_directories(linked.parent_path());
  // The path given to the service is this link, and its target already holds files with open
  // modes.
  fs::create_directory_symlink(disk, linked);
  ManagedFileLocations where = locations();
  where.supportDirectory = [linked] { return linked; };
  ManagedFileService service(where);

  awaitTask(service.prepareVurnStoragePath());
  // Checks the real folder, because modeOf would read the mode of the link itself if it were given
  // `linked`.
  expectPrivateTree(disk);
  EXPECT_EQ(modeOf(outside()), 0755u);
  EXPECT_EQ(modeOf(outside() / "theirs.txt"), 0644u);
}

TEST(PreservedLocalFilePathTest, KeepsTheLocalCopyOnlyWhileTheServerFileIsTheSame) {
  // The local path is kept when the third argument is empty or equal to the second. It is dropped
  // when the third names something else, also when the second is empty and there is nothing to
  // compare with.
  EXPECT_EQ(preservedLocalFilePath("files/d/a.pdf", "s/1", ""), "files/d/a.pdf");
  EXPECT_EQ(preservedLocalFilePath("files/d/a.pdf", "s/1", "s/1"), "files/d/a.pdf");
  EXPECT_EQ(preservedLocalFilePath("files/d/a.pdf", "s/1", "s/2"), "");
  EXPECT_EQ(preservedLocalFilePath("files/d/a.pdf", "", "s/2"), "");
}

}  // namespace
}  // namespace quorvel::testing
