/*
 * Checks the functions that find, measure, decode and replace the images inside a note body.
 * Bodies are put together as JSON text by two helpers, so a test controls the exact spelling that
 * the functions see. Images with file sources are followed from being listed, through being
 * replaced by data URIs, to being recognised as moved when the two bodies are compared. Decoded
 * data URIs go through a cache shared by the process, which is why its test clears it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/note_body/note_images.h"

namespace quorvel::testing {
namespace {

// Gives two operations, the image and the newline after it. The source is pasted in unescaped, so
// a backslash must arrive already doubled for JSON, and extra has to begin with a comma.
std::string image(const std::string& sourceType, const std::string& source,
                  const std::string& extra = "") {
  return R"({"insert":{"source_type":")" + sourceType + R"(","source":")" + source + "\"" + extra +
         R"(,"_type":"image","_inline":false}},{"insert":"\n"})";
}

std::string body(const std::vector<std::string>& ops) {
  std::string out = "[";
  for (const std::string& op : ops) out += op + ",";
  return out + R"({"insert":"\n"}])";
}

TEST(NoteImagesTest, ReadsEmbedsWithDefaults) {
  auto embed = readNoteImageEmbed(OrderedJson::parse(
      R"({"_type":"image","source_type":"url","source":"https://x/p.png","rotation_quarter_turns":5})"));
  ASSERT_TRUE(embed);
  EXPECT_EQ(embed->widthPx, 320);
  EXPECT_EQ(embed->heightPx, 220);
  EXPECT_EQ(embed->offsetX, 0);
  // Quarter turns wrap at four: 5 reads as 1.
  EXPECT_EQ(embed->rotationQuarterTurns, 1);
  for (const char* bad : {R"({"_type":"image","source_type":"data","source":""})",
                          R"({"_type":"image","source":"x"})",
                          R"({"_type":"video","source_type":"data","source":"x"})"}) {
    EXPECT_FALSE(readNoteImageEmbed(OrderedJson::parse(bad))) << bad;
  }
}

TEST(NoteImagesTest, CountsInlineImageBytes) {
  // Four base64 characters hold three bytes, so "AAAA" counts 3. The next body counts 6 from its
  // eight characters, with "DATA" and "BASE64" matched in either case. Data without base64, files
  // and web addresses add nothing.
  EXPECT_EQ(noteImageBytesIn(body({image("data", "data:image/png;base64,AAAA")})), 3);
  EXPECT_EQ(noteImageBytesIn(
                body({image("data", "DATA:image/png;charset=x;BASE64,AAAAAAAA"),
                      image("data", "data:image/png,AAAA"), image("file", "files/notes/a.png"),
                      image("url", "https://x/base64,AAAA")})),
            6);
  EXPECT_EQ(noteImageBytesIn("not json base64,"), 0);
}

TEST(NoteImagesTest, DecodesDataUrisThroughTheCache) {
  clearNoteImageCacheForTesting();
  // White space around the payload is ignored.
  auto bytes = noteImageBytesFromDataUri("data:image/png;base64, aGk= \n");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hi");
  // The comparison is by identity: a second decoding would give equal bytes in another object.
  EXPECT_EQ(noteImageBytesFromDataUri("data:image/png;base64, aGk= \n"), bytes);  // cached
  for (const char* bad : {"data:image/png;base64,", "data:image/png;base64,a$==",
                          "data:image/png,aGk=", "image/png;base64,aGk=", "data:;base64,a"}) {
    EXPECT_FALSE(noteImageBytesFromDataUri(bad)) << bad;
  }
  // The oldest of more than 48 entries goes; a lookup makes an entry the newest.
  auto first = noteImageBytesFromDataUri("data:a;base64,AA==");
  // The earlier entry, "data:a" and 47 new ones make 49, one more than fits. Looking up "data:a"
  // in each pass keeps it among the newest, so the first entry of the test is the one to go.
  for (int i = 0; i < 47; ++i) {
    noteImageBytesFromDataUri("data:x" + std::to_string(i) + ";base64,AA==");
    noteImageBytesFromDataUri("data:a;base64,AA==");
  }
  EXPECT_EQ(noteImageBytesFromDataUri("data:a;base64,AA=="), first);
  // The old object is still held by bytes, so a new decoding cannot land at the same address and
  // look cached.
  EXPECT_NE(noteImageBytesFromDataUri("data:image/png;base64, aGk= \n"), bytes);  // evicted
}

TEST(NoteImagesTest, Base64RoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // These lengths cover each remainder modulo 3, and with it each amount of padding. Empty input
  // makes the round trip here, although a data URI with an empty payload is refused.
  for (size_t n : {0u, 1u, 2u, 3u, 256u}) {
    auto text = encodeBase64(reinterpret_cast<const uint8_t*>(all.data()), n);
    auto back = decodeBase64(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), all.substr(0, n));
  }
  EXPECT_EQ(encodeBase64(reinterpret_cast<const uint8_t*>("ab"), 2), "YWI=");
  EXPECT_FALSE(decodeBase64("YWI"));  // padding is required
  EXPECT_FALSE(decodeBase64("Y==="));
  EXPECT_FALSE(decodeBase64("YW=I"));
}

TEST(NoteImagesTest, FindsLocalAndManagedSources) {
  std::string text =
      body({image("file", "files/notes/a.png"), image("file", "/home/u/b.jpg"),
            image("file", "files/notes/a.png"), image("data", "data:image/png;base64,AA=="),
            image("file", "files\\\\notes\\\\c_1-d.jpg"), image("url", "files/notes/u.png")});
  // Sources are listed as written, in order of first appearance and without repeats.
  EXPECT_EQ(
      localNoteImageSources(text),
      (std::vector<std::string>{"files/notes/a.png", "/home/u/b.jpg", "files\\notes\\c_1-d.jpg"}));
  // Managed paths are compared with forward slashes, so the entry written with backslashes comes
  // out changed, unlike in the list above.
  EXPECT_EQ(managedNoteImagePaths(text),
            (std::set<std::string>{"files/notes/a.png", "files/notes/c_1-d.jpg"}));
  EXPECT_TRUE(hasLocalNoteImageFiles(text));
  EXPECT_FALSE(hasLocalNoteImageFiles(body({image("url", "https://x/y.png")})));
  // The words are there, but not in an image embed, so a plain text search would be wrong here.
  EXPECT_TRUE(localNoteImageSources("[{\"source_type\" : \"file\"}]").empty());

  for (const char* yes : {"files\\notes\\a.png", "files/notes/a_1-b.jpg", "files/notes/-x"}) {
    EXPECT_TRUE(isManagedNoteImagePath(yes)) << yes;
  }
  // A managed name sits directly in files/notes/, is not empty, does not begin with a dot and has
  // no space. The folder is matched by case.
  for (const char* no : {"files/notes/.png", "files/notes/sub/a.png", "notes/a.png", "files/notes/",
                         "files/notes/a b.png", "Files/notes/a.png", "files/notes/../x"}) {
    EXPECT_FALSE(isManagedNoteImagePath(no)) << no;
  }
}

TEST(NoteImagesTest, ReplacesFileSources) {
  std::string text = "[ {\"insert\":\"keep  me\\u00e9\"}," +
                     image("file", "files/notes/a.png", R"(,"width_px":3.50)") + "," +
                     image("file", "other.png") + "]";
  // When no source matches, the text comes back byte for byte, even with its odd white space.
  EXPECT_EQ(replaceNoteImageSources(text, {{"nothing.png", "data:x;base64,AA=="}}), text);
  EXPECT_EQ(replaceNoteImageSources(text, {}), text);
  EXPECT_EQ(replaceNoteImageSources("garbage", {{"a", "b"}}), "garbage");
  EXPECT_EQ(
      replaceNoteImageSources(text, {{"files/notes/a.png", "data:image/png;base64,AA=="}}),
      "[{\"insert\":\"keep  me\\u00e9\"},"
      R"({"insert":{"source_type":"data","source":"data:image/png;base64,AA==","width_px":3.5,)"
      R"("_type":"image","_inline":false}},{"insert":"\n"},)" +
          image("file", "other.png") + "]");
}

TEST(NoteImagesTest, TellsWhichFileSourcesBecameData) {
  const std::string uri = "data:image/png;base64,AA==";
  std::string before = body({image("file", "a.png", R"(,"width_px":320)"), image("url", "u")});
  std::string after = body({image("data", uri, R"(,"width_px":320.0)"), image("url", "u")});
  // Widths compare as numbers, so 320 and 320.0 do not count as a change.
  EXPECT_EQ(noteImageMovesBetween(before, after),
            (std::map<std::string, std::string>{{"a.png", uri}}));

  // One other difference anywhere means that the edit was more than a move, and then no moves are
  // reported at all.
  const std::vector<std::string> notMoves = {
      body({image("data", uri, R"(,"width_px":321)"), image("url", "u")}),  // resized too
      body({image("data", uri, R"(,"width_px":320)")}),                     // one removed
      body({image("data", uri, R"(,"width_px":320)"), image("url", "u"), image("url", "v")}),
      body({image("url", uri, R"(,"width_px":320)"), image("url", "u")}),  // not a data source
      body({image("data", uri, R"(,"width_px":320,"x":1)"), image("url", "u")}),
  };
  for (const std::string& other : notMoves) {
    EXPECT_TRUE(noteImageMovesBetween(before, other).empty()) << other;
  }
  std::string twice = body({image("file", "a.png"), image("file", "a.png")});
  // One file that became two different pictures has no single answer, so nothing is reported. With
  // the same data twice, both images share one entry.
  EXPECT_TRUE(
      noteImageMovesBetween(twice, body({image("data", uri), image("data", "data:x;base64,AA==")}))
          .empty());
  EXPECT_EQ(noteImageMovesBetween(twice, body({image("data", uri), image("data", uri)})).size(),
            1u);
}

TEST(NoteImagesTest, UploadAllowance) {
  // The first 262144 bytes are free, and each started block of 65536 beyond them adds one. For
  // 100000000 bytes that would be 1522, which the cap holds at 600.
  EXPECT_EQ(noteSyncUploadAllowance(262'144).count(), 0);
  EXPECT_EQ(noteSyncUploadAllowance(262'145).count(), 1);
  EXPECT_EQ(noteSyncUploadAllowance(262'144 + 65'536).count(), 1);
  EXPECT_EQ(noteSyncUploadAllowance(262'144 + 65'537).count(), 2);
  EXPECT_EQ(noteSyncUploadAllowance(100'000'000).count(), 600);
}

}  // namespace
}  // namespace quorvel::testing
