/*
 * Checks the search that runs over every module's items, from the raw models to the grouped hits.
 * Items reach GlobalSearch::run as one list per module, and each hit holds a module, an item id, a
 * title and sometimes an excerpt, which excerptOf cuts and group later sorts into modules. Most
 * tests build plain LinkableItems by hand, while the last one goes through LinkSources, so the
 * conversion from documents and scratchpad pages is covered too. The note texts are kept between
 * calls by note id and change stamp, so the tests of that cache use ids of their own.
 */
#include "app/providers/links/global_search.h"

#include <gtest/gtest.h>

#include "app/models/document_item.h"
#include "app/models/scratchpad.h"
#include "app/providers/links/links_provider.h"

namespace quorvel::testing {
namespace {

// Builds an item whose title defaults to its first text, the way a task's own text serves as its
// title. A separate title is passed when the first text is empty, as for a document known only by
// its file name.
LinkableItem item(std::string id, std::vector<std::string> texts, bool deleted = false,
                  std::string title = {}) {
  LinkableItem made;
  made.id = std::move(id);
  // The title must be taken before the texts are moved away below, otherwise front() would read an
  // emptied vector. With no title and no texts the title stays empty.
  made.title = title.empty() && !texts.empty() ? texts.front() : std::move(title);
  made.deleted = deleted;
  made.texts = std::move(texts);
  return made;
}

// The other modules keep empty lists, so any hit in the result can only come from this one.
GlobalSearch::ModuleItems only(AppModule module, std::vector<LinkableItem> items) {
  GlobalSearch::ModuleItems all;
  all[appModuleIndex(module)] = std::move(items);
  return all;
}

// Each case runs twice, on raw items and on prepared ones. Preparing may only save work, so it
// must not change which items match, their order or their excerpts.
TEST(GlobalSearchTest, MatchingRules) {
  const std::string longBody =
      "The opening words of a rather long note body that goes on and mentions kiwi somewhere "
      "in the middle of all this text before it finally ends.";
  struct Case {
    const char* name;
    std::string query;
    std::vector<LinkableItem> tasks;
    std::vector<SearchHit> expected;
  };
  // The position of the matching text decides the excerpt: a match in the first text gives none,
  // since the title already shows it, and a match in a later text gives one. Excerpts reach 32
  // units to each side, so 3000 x's before "KIWI" shrink to an ellipsis and 32 x's, with no
  // ellipsis behind because the text ends there. Runs of spaces collapse in an excerpt, so the
  // query "a  b" matches the text but cannot be found again in "a b", and the start of the text is
  // shown instead.
  const std::vector<Case> cases = {
      {"one character after trimming finds nothing", "  a  ", {item("1", {"apple"})}, {}},
      {"two characters search",
       "ap",
       {item("1", {"apple"})},
       {{AppModule::tasks, "1", "apple", std::nullopt}}},
      {"capitals find small letters, no excerpt for the title",
       "MILK",
       {item("1", {"buy milk"})},
       {{AppModule::tasks, "1", "buy milk", std::nullopt}}},
      {"notes match with an excerpt and the task's title",
       "milk",
       {item("1", {"shopping", "remember the milk"})},
       {{AppModule::tasks, "1", "shopping", "remember the milk"}}},
      {"a subtask match carries the subtask as excerpt",
       "eggs",
       {item("1", {"shopping", "", "eggs and ham"})},
       {{AppModule::tasks, "1", "shopping", "eggs and ham"}}},
      {"deleted items never match", "milk", {item("1", {"milk"}, true)}, {}},
      {"accented capitals find small letters",
       "\u00C9T\u00C9",
       {item("1", {"Un \u00E9t\u00E9 chaud"})},
       {{AppModule::tasks, "1", "Un \u00E9t\u00E9 chaud", std::nullopt}}},
      {"a plain text never holds an accented query", "\u00E9t", {item("1", {"et"})}, {}},
      {"capitals deep in a long plain text",
       "kiwi",
       {item("1", {"t", std::string(3000, 'x') + "KIWI"})},
       {{AppModule::tasks, "1", "t", "\u2026" + std::string(32, 'x') + "KIWI"}}},
      {"a line break is not a space in the query", "buy milk", {item("1", {"x", "buy\nmilk"})}, {}},
      {"two inner spaces collapse: the whole text is the excerpt",
       "a  b",
       {item("1", {"x", "a  b"})},
       {{AppModule::tasks, "1", "x", "a b"}}},
      {"32 units each side of a match in a long text",
       "kiwi",
       {item("1", {"t", longBody})},
       {{AppModule::tasks, "1", "t",
         "\u2026 body that goes on and mentions kiwi somewhere in the middle of all \u2026"}}},
      {"a match at the start has no leading ellipsis",
       "the",
       {item("1", {"t", "the start of it all"})},
       {{AppModule::tasks, "1", "t", "the start of it all"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalSearch::run(c.query, AppModule::tasks, only(AppModule::tasks, c.tasks)),
              c.expected)
        << c.name;
    // Lower-cased once ahead, the same hits.
    std::vector<LinkableItem> prepared = c.tasks;
    // Works in place, hence the copy: the case itself is const and its items were needed
    // unprepared above.
    GlobalSearch::prepare(prepared);
    EXPECT_EQ(GlobalSearch::run(c.query, AppModule::tasks, only(AppModule::tasks, prepared)),
              c.expected)
        << c.name << " (prepared)";
  }
}

// The limit counts per module, not over the whole answer, so a module with many matches cannot
// push the others out.
TEST(GlobalSearchTest, CurrentModuleFirstThenFixedOrderEachUpToTheLimit) {
  GlobalSearch::ModuleItems all;
  // Five more than the default limit of 20, so t20 to t24 must be cut.
  for (int i = 0; i < 25; ++i)
    all[appModuleIndex(AppModule::tasks)].push_back(item("t" + std::to_string(i), {"plan"}));
  all[appModuleIndex(AppModule::notes)] = {item("n", {"plan"})};
  // The first text is the empty title and the second the file name. The match is therefore in a
  // later text and gives an excerpt, although it equals the title shown.
  all[appModuleIndex(AppModule::documents)] = {item("d", {"", "plan.pdf"}, false, "plan.pdf")};
  all[appModuleIndex(AppModule::events)] = {item("e", {"plan"})};
  all[appModuleIndex(AppModule::scratchpad)] = {item("s", {"plan"})};

  auto hits = GlobalSearch::run("plan", AppModule::notes, all);
  // One note, 20 of the 25 tasks, one document, one event and one scratchpad page make 24.
  ASSERT_EQ(hits.size(), 24u);
  EXPECT_EQ(hits[0].itemId, "n");
  EXPECT_EQ(hits[1].itemId, "t0");
  EXPECT_EQ(hits[20].itemId, "t19");
  // A document found by its file name is titled and excerpted by it.
  EXPECT_EQ(hits[21], (SearchHit{AppModule::documents, "d", "plan.pdf", "plan.pdf"}));
  EXPECT_EQ(hits[22].itemId, "e");
  EXPECT_EQ(hits[23].itemId, "s");

  // With a limit of 5 the tasks give five hits and the four other modules one each, nine in all.
  EXPECT_EQ(GlobalSearch::run("plan", AppModule::tasks, all, 5).size(), 9u);
}

// The cached text is tied to the note's id and its stamp, and the body is not compared. A body
// that changes without a new stamp therefore goes on showing its old text.
TEST(GlobalSearchTest, NoteBodiesAreReadAgainOnlyWhenTheNoteChanged) {
  const DateTime first = DateTime::utc(2026, 3, 1, 9, 0);
  const DateTime later = DateTime::utc(2026, 3, 1, 9, 1);
  const std::string id = "note-cache";
  const std::string other = "note-cache-other";
  const std::string third = "note-cache-third";
  const std::string body = R"([{"insert":"Hello world\n"}])";
  const std::string changed = R"([{"insert":"Other\n"}])";
  EXPECT_EQ(GlobalSearch::notePlainText({id, first, body}).text, "Hello world");
  // The same stamp keeps the cached text, whatever the body says now.
  EXPECT_EQ(GlobalSearch::notePlainText({id, first, changed}).text, "Hello world");
  // Read together: a malformed body gives an empty text and leaves its neighbours whole.
  const std::vector<GlobalSearch::NoteBody> notes = {
      {id, later, changed}, {other, first, "[{\"insert\":"}, {third, first, R"([{"insert":"Third\n"}])"}};
  // The first note now carries the later stamp, so its body is read again and "Other" replaces the
  // cached "Hello world". Results keep the order of the request, which is how callers match texts
  // to notes.
  const std::vector<SharedText> texts = GlobalSearch::notePlainTexts(notes);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "Other");
  EXPECT_EQ(texts[1].text, "");
  EXPECT_EQ(texts[2].text, "Third");
  // Lower-cased alongside, in full where the text is not plain ASCII.
  EXPECT_EQ(texts[2].lowered, "third");
  const std::string capitalId = "note-cache-capital";
  const std::vector<GlobalSearch::NoteBody> capital = {
      {capitalId, first, R"([{"insert":"\u0130stanbul\n"}])"}};
  EXPECT_EQ(GlobalSearch::notePlainTexts(capital).front().lowered, "i\u0307stanbul");
  // More missing than the caller may read now: none is read.
  const std::string fourth = "note-cache-fourth";
  const std::string fifth = "note-cache-fifth";
  // Both notes are new to the cache. With an allowance of 1 the two missing bodies are too many
  // and the result has no owner, which marks it as unread. With an allowance of 2 both are read.
  const std::vector<GlobalSearch::NoteBody> missing = {{fourth, first, body}, {fifth, first, body}};
  EXPECT_FALSE(GlobalSearch::notePlainTexts(missing, 1)[0].owner);
  EXPECT_EQ(GlobalSearch::notePlainTexts(missing, 2)[1].text, "Hello world");
}

// Lower-casing may lengthen a text ("\u0130" becomes two units) and a cut may fall inside a
// surrogate pair: the excerpt keeps to the match in the original text and drops a cut character.
TEST(GlobalSearchTest, ExcerptsCutAroundTheMatchInTheOriginalText) {
  // Takes a string because the letters repeated here span several bytes, which the count-and-char
  // constructor of std::string cannot repeat.
  auto repeat = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  const std::string dottedI = "\u0130";
  const std::string emoji = "\U0001F600";
  const std::string ellipsis = "\u2026";
  struct Case {
    const char* name;
    std::string text;
    std::string query;
    std::string expected;
  };
  // In the first case the match starts at unit 41 of the original but at unit 81 of the lowered
  // text, because each of the 40 dotted capitals doubles. Cutting by the lowered position would
  // miss "kiwi" entirely. In the emoji case the 32nd unit on either side is half of a pair, so
  // only 31 letters remain. The fallback keeps the first 64 units, and its last one would be the
  // first half of the emoji, which leaves 63 x's.
  const std::vector<Case> cases = {
      {"capital dotted I before the match", repeat(dottedI, 40) + " kiwi " + repeat("a", 40),
       "kiwi", ellipsis + repeat(dottedI, 31) + " kiwi " + repeat("a", 31) + ellipsis},
      {"a match that lengthens when lower-cased", "x " + dottedI + "stanbul y", "i\u0307stanbul",
       "x " + dottedI + "stanbul y"},
      {"emoji at both cut ends",
       "ab" + emoji + repeat("x", 31) + "kiwi" + repeat("y", 31) + emoji + "zz", "kiwi",
       ellipsis + repeat("x", 31) + "kiwi" + repeat("y", 31) + ellipsis},
      {"the 64-unit fallback drops an emoji it would split", repeat("x", 63) + emoji + "x  y",
       "x  y", repeat("x", 63) + ellipsis},
      {"the fallback keeps a short text whole", "a  b", "a  b", "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalSearch::excerptOf(c.text, c.query), c.expected) << c.name;
  }
}

// Groups are ordered by where their module first appears, and hits keep their order inside a
// group. A later hit joins its module's group even when another module stands between: t2 goes to
// t1 although e1 comes before it.
TEST(GlobalSearchTest, GroupsFollowTheFirstHitOfEachModule) {
  const SearchHit t1{AppModule::tasks, "t1", "a", std::nullopt};
  const SearchHit t2{AppModule::tasks, "t2", "b", std::nullopt};
  const SearchHit n1{AppModule::notes, "n1", "c", std::nullopt};
  const SearchHit e1{AppModule::events, "e1", "d", std::nullopt};
  struct Case {
    const char* name;
    std::vector<SearchHit> hits;
    GlobalSearch::Groups expected;
  };
  const std::vector<Case> cases = {
      {"no hits, no groups", {}, {}},
      {"in the order of each module's first hit",
       {n1, t1, e1, t2},
       {{AppModule::notes, {n1}}, {AppModule::tasks, {t1, t2}}, {AppModule::events, {e1}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobalSearch::group(c.hits), c.expected) << c.name;

  // What run answers groups the current module first.
  GlobalSearch::ModuleItems all;
  all[appModuleIndex(AppModule::tasks)] = {item("t", {"plan"})};
  all[appModuleIndex(AppModule::events)] = {item("e", {"plan"})};
  // Events come after tasks in the fixed order, so finding them first shows that group keeps the
  // order run chose.
  const auto groups = GlobalSearch::group(GlobalSearch::run("plan", AppModule::events, all));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, AppModule::events);
  EXPECT_EQ(groups[1].first, AppModule::tasks);
}

TEST(GlobalSearchTest, DocumentsAndScratchpadPagesAsTheSearchReadsThem) {
  // Leaves deletedAt unset unless asked, since a set stamp is what marks a document as deleted.
  auto document = [](std::string id, std::string title, std::string fileName, std::string notes,
                     std::string extracted, bool deleted = false) {
    auto made = std::make_shared<DocumentItem>();
    made->id = std::move(id);
    made->title = std::move(title);
    made->fileName = std::move(fileName);
    made->notes = std::move(notes);
    made->extractedText = std::move(extracted);
    if (deleted) made->deletedAt = DateTime::utc(2026, 1, 1, 0, 0);
    return made;
  };
  auto block = [](std::string text, bool deleted = false) {
    ScratchpadBlock made;
    made.text = std::move(text);
    if (deleted) made.deletedAt = DateTime::utc(2026, 1, 1, 0, 0);
    return made;
  };
  auto page = [](std::string id, std::string name, std::vector<ScratchpadBlock> blocks) {
    auto made = std::make_shared<ScratchpadPage>();
    made->id = std::move(id);
    made->name = std::move(name);
    made->blocks = std::move(blocks);
    return made;
  };
  // Each document can match by one route only: d1 by file name, d2 by extracted text. The third
  // would match by its title but is deleted.
  const std::vector<std::shared_ptr<const DocumentItem>> documents = {
      document("d1", "", "passport.pdf", "", ""),
      document("d2", "Scan", "scan.png", "", "renew the passport soon"),
      document("d3", "Passport copy", "old.pdf", "", "", true),
  };
  // The holder's pages: only the selected project's pages while a project is selected.
  const std::vector<std::shared_ptr<const ScratchpadPage>> pages = {
      page("p1", "Ideas", {block("old passport", true), block("renew passport")}),
      page("p2", "", {block("passport photos")}),
  };
  GlobalSearch::ModuleItems all;
  all[appModuleIndex(AppModule::documents)] =
      LinkSources::itemsFrom(documents, &LinkSources::documentItem);
  all[appModuleIndex(AppModule::scratchpad)] =
      LinkSources::itemsFrom(pages, &LinkSources::pageItem);
  // The scratchpad is the current module, so its pages come before the documents. The first page
  // skips its deleted block and takes the excerpt from the next one. The second page has no name
  // and keeps an empty title, because only documents fall back to a file name.
  EXPECT_EQ(GlobalSearch::run("passport", AppModule::scratchpad, all),
            (std::vector<SearchHit>{
                {AppModule::scratchpad, "p1", "Ideas", "renew passport"},
                {AppModule::scratchpad, "p2", "", "passport photos"},
                // Titled by the file name when the title is empty, excerpted from it.
                {AppModule::documents, "d1", "passport.pdf", "passport.pdf"},
                {AppModule::documents, "d2", "Scan", "renew the passport soon"},
            }));
  // These two words stand together only in the deleted block of p1, so any hit would have come
  // from it.
  EXPECT_TRUE(GlobalSearch::run("old passport", AppModule::scratchpad, all).empty())
      << "a deleted block never matches";
}

}  // namespace
}  // namespace quorvel::testing
