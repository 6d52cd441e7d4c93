/*
 * Exercises the move of local picture files into note bodies as data URIs, both in the background
 * pass over all notes and for a single note. A stub encoder stands in for the real one, so each
 * test sets the size an encoded picture reports and counts how often encoding was reached. Notes
 * are put straight into the store in a chosen sync state, and the stored body is read back to see
 * whether the picture moved.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/note_body/note_images.h"
#include "tests/repositories/notes/notes_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDataUri = "data:image/png;base64,QUFB";

class NoteImageInliningTest : public NotesRepositoryTest {
 public:
  void SetUp() override {
    NotesRepositoryTest::SetUp();
    // The answer ignores the picture's bytes, so small placeholder files are enough. The size is
    // read at each call, which lets a test change encodedSize between two runs.
    repository->setImageEncoderForTesting([this](ImageBytes) -> Task<NoteImageEncoding> {
      ++encoded;
      NoteImageEncoding encoding;
      encoding.dataUri = kDataUri;
      encoding.imageBytes = encodedSize;
      co_return encoding;
    });
    list("list", false);
    list("shared", true);
  }
  void list(std::string id, bool shared) {
    auto list = std::make_shared<TaskList>();
    list->id = std::move(id);
    list->isShared = shared;
    put(list);
  }
  // A note never synced, so its pictures may move.
  std::shared_ptr<Note> newNote(std::string id, std::string body, std::string listId = "list") {
    auto note = syncedNote(std::move(id), std::move(body), std::move(listId));
    note->syncedAt.reset();
    put(note);
    return note;
  }
  // The id has to name a stored note. Looking for the stub's URI in the stored body shows that the
  // result was saved, not merely returned.
  bool inlined(const std::string& id) {
    return repository->getNote(id)->contentJson.find(kDataUri) != std::string::npos;
  }
  int runBackground() { return awaitTask(repository->inlineAllLocalImages(nullptr)); }

  int encoded = 0;
  int64_t encodedSize = 1000;
};

TEST_F(NoteImageInliningTest, BackgroundRunLeavesOpenEditedAndRevokedNotesAlone) {
  const std::string picture = managedFile("files/notes/p.png", "png");
  // The list came from another user and is tombstoned here, so its notes are no longer this user's
  // to change.
  auto revoked = std::make_shared<TaskList>();
  revoked->id = "revoked";
  revoked->sharedByUserId = "someone";
  revoked->sharingRole = "subscriber";
  revoked->deletedAt = DateTime::now();
  put(revoked);

  newNote("fresh", bodyWithImage("file", picture));
  put(syncedNote("synced", bodyWithImage("file", picture)));
  put(syncedNote("open", bodyWithImage("file", picture)));
  repository->noteOpenedInEditor("open");
  // Being unsynced is not what holds this note back, since "fresh" has no sync stamp and is taken.
  // Here updatedAt lies a minute after syncedAt: an edit made since the last exchange.
  put(pending(syncedNote("edited", bodyWithImage("file", picture))));
  newNote("of-revoked", bodyWithImage("file", picture), "revoked");

  EXPECT_EQ(runBackground(), 2);
  EXPECT_TRUE(inlined("fresh"));
  EXPECT_TRUE(inlined("synced"));
  EXPECT_FALSE(inlined("open"));
  EXPECT_FALSE(inlined("edited"));
  EXPECT_FALSE(inlined("of-revoked"));
}

TEST_F(NoteImageInliningTest, OnlyManagedPicturesAndPathsInsertedHereInPrivateListsAreRead) {
  const std::filesystem::path outside = tempPath() / "home" / "pic.png";
  // The file exists, so where this path is refused the cause is the rule and not a missing file.
  writeFile(outside, "png");
  const std::string absolute = outside.string();
  struct Case {
    std::string name;
    std::string source;
    std::string listId;
    bool insertedHere;
    bool read;
  };
  const std::vector<Case> cases = {
      {"managed", managedFile("files/notes/m.png", "png"), "list", false, true},
      {"inserted here, private list", absolute, "list", true, true},
      // A path that arrived in a synced body could name any file on this machine.
      {"arrived from elsewhere", absolute, "list", false, false},
      {"inserted here, shared list", absolute, "shared", true, false},
      {"drive letter", "C:\\pics\\a.png", "list", true, false},
      {"network share", "//server/share/a.png", "list", true, false},
      {"relative", "pics/a.png", "list", true, false},
      {"parent segment", "/pics/../a.png", "list", true, false},
      {"managed folder of another module", managedFile("files/tasks/t.png", "png"), "list", true,
       false},
  };
  // Each case has its own note id because the inserted-here mark belongs to a note and a source
  // together. The same path is marked for "note-1" and must still be refused for "note-2".
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string id = "note-" + std::to_string(i);
    newNote(id, bodyWithImage("file", c.source), c.listId);
    if (c.insertedHere) repository->rememberImageInsertedHere(id, c.source);
    auto replaced = awaitTask(repository->inlineLocalImages(id));
    EXPECT_EQ(!replaced.empty(), c.read) << c.name;
    EXPECT_EQ(inlined(id), c.read) << c.name;
  }
}

TEST_F(NoteImageInliningTest, MissingFilesAreRetriedOversizedOnesAreNot) {
  // The file does not exist yet. A failed read must leave no lasting refusal, so the next pass
  // picks the picture up once the file is there.
  newNote("missing", bodyWithImage("file", "files/notes/later.png"));
  EXPECT_EQ(runBackground(), 0);
  managedFile("files/notes/later.png", "png");
  EXPECT_EQ(runBackground(), 1);

  const std::string big = managedFile("files/notes/big.png", "");
  // One byte more than 40 MiB (41,943,040).
  std::filesystem::resize_file(supportPath(big), 41'943'041);
  newNote("big", bodyWithImage("file", big));
  EXPECT_EQ(runBackground(), 0);
  std::filesystem::resize_file(supportPath(big), 10);
  EXPECT_EQ(runBackground(), 0) << "refused until restart";
  // The single encode belongs to later.png, so the big file was turned down before it reached the
  // encoder.
  EXPECT_EQ(encoded, 1);
}

TEST_F(NoteImageInliningTest, ANoteKeepsRoomForItsInlinePictures) {
  const std::string picture = managedFile("files/notes/p.png", "png");
  // 10,000,000 base64 characters carry 7,500,000 bytes.
  const std::string full =
      bodyWithImage("data", "data:image/jpeg;base64," + std::string(10'000'000, 'A'));
  auto bodyOf = [&](const std::string& source) {
    // Joins two JSON arrays into one: the closing bracket of the first and the opening bracket of
    // the second are cut, and a comma goes between them.
    return full.substr(0, full.size() - 1) + "," + bodyWithImage("file", source).substr(1);
  };
  const std::string second = managedFile("files/notes/q.png", "png");
  newNote("fits", bodyOf(picture));
  newNote("too-much", bodyOf(second));
  // 7,500,000 + 800,000 = 8,300,000 bytes still fit, while 8,400,000 in the next step do not, so
  // the limit for one note lies between the two.
  encodedSize = 800'000;
  EXPECT_FALSE(awaitTask(repository->inlineLocalImages("fits")).empty());
  encodedSize = 900'000;
  EXPECT_TRUE(awaitTask(repository->inlineLocalImages("too-much")).empty());
  encodedSize = 1000;
  EXPECT_TRUE(awaitTask(repository->inlineLocalImages("too-much")).empty())
      << "the source is not tried again";
}

TEST_F(NoteImageInliningTest, ASyncedNoteBecomesPendingAtTheSameVersion) {
  const std::string picture = managedFile("files/notes/p.png", "png");
  auto note = syncedNote("n", bodyWithImage("file", picture));
  note->version = 4;
  // With syncedAt an hour after updatedAt, adding a millisecond to updatedAt alone would not make
  // the note pending. The move therefore also has to pull syncedAt back to the old updatedAt.
  note->syncedAt = note->updatedAt.add(1h);
  put(note);
  EXPECT_EQ(runBackground(), 1);
  auto stored = repository->getNote("n");
  EXPECT_EQ(stored->updatedAt, note->updatedAt.add(1ms));
  EXPECT_EQ(stored->syncedAt, note->updatedAt);
  EXPECT_EQ(stored->version, 4);
  EXPECT_TRUE(hasPendingSync(stored->updatedAt, stored->syncedAt));
}

TEST_F(NoteImageInliningTest, StopsWhenTheServerKeepsSendingTheFileBack) {
  const std::string picture = managedFile("files/notes/p.png", "png");
  const std::string body = bodyWithImage("file", picture);
  // Overwrites the stored note, inlined picture included, with a synced copy that names the file
  // again, as a download would.
  auto serverSends = [&](int64_t version) {
    auto note = syncedNote("n", body);
    note->version = version;
    put(note);
  };
  serverSends(1);
  EXPECT_EQ(runBackground(), 1);
  serverSends(1);
  EXPECT_EQ(runBackground(), 0) << "the same version came back with the file";
  serverSends(2);
  EXPECT_EQ(runBackground(), 1);
  serverSends(3);
  EXPECT_EQ(runBackground(), 1);
  serverSends(4);
  EXPECT_EQ(runBackground(), 0) << "a fourth move of the same source is not tried";
  // Versions 1, 2 and 3 were encoded once each; the two refused passes never reached the encoder.
  EXPECT_EQ(encoded, 3);
}

TEST_F(NoteImageInliningTest, BackgroundAllowanceStopsBeforeANote) {
  const std::string picture = managedFile("files/notes/p.png", "png");
  // After "a" 1,497,152 bytes are left, enough to start "b". After "b" only 897,152 are left, so
  // "c" waits although its 600,000 would have fitted.
  encodedSize = 600'000;
  newNote("a", bodyWithImage("file", picture));
  newNote("b", bodyWithImage("file", picture));
  newNote("c", bodyWithImage("file", picture));
  // 2,097,152 - 2 x 600,000 leaves less than 1,048,576.
  EXPECT_EQ(runBackground(), 2);
  EXPECT_FALSE(inlined("c"));
}

}  // namespace
}  // namespace quorvel::testing
