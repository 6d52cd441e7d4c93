#include "app/providers/links/global_search.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

LinkableItem item(std::string id, std::vector<std::string> texts, bool deleted = false,
                  std::string title = {}) {
  LinkableItem made;
  made.id = std::move(id);
  made.title = title.empty() && !texts.empty() ? texts.front() : std::move(title);
  made.deleted = deleted;
  made.texts = std::move(texts);
  return made;
}

GlobalSearch::ModuleItems only(AppModule module, std::vector<LinkableItem> items) {
  GlobalSearch::ModuleItems all;
  all[appModuleIndex(module)] = std::move(items);
  return all;
}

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
  }
}

TEST(GlobalSearchTest, CurrentModuleFirstThenFixedOrderEachUpToTheLimit) {
  GlobalSearch::ModuleItems all;
  for (int i = 0; i < 25; ++i)
    all[appModuleIndex(AppModule::tasks)].push_back(item("t" + std::to_string(i), {"plan"}));
  all[appModuleIndex(AppModule::notes)] = {item("n", {"plan"})};
  all[appModuleIndex(AppModule::documents)] = {item("d", {"", "plan.pdf"}, false, "plan.pdf")};
  all[appModuleIndex(AppModule::events)] = {item("e", {"plan"})};
  all[appModuleIndex(AppModule::scratchpad)] = {item("s", {"plan"})};

  auto hits = GlobalSearch::run("plan", AppModule::notes, all);
  ASSERT_EQ(hits.size(), 24u);
  EXPECT_EQ(hits[0].itemId, "n");
  EXPECT_EQ(hits[1].itemId, "t0");
  EXPECT_EQ(hits[20].itemId, "t19");
  // A document found by its file name is titled and excerpted by it.
  EXPECT_EQ(hits[21], (SearchHit{AppModule::documents, "d", "plan.pdf", "plan.pdf"}));
  EXPECT_EQ(hits[22].itemId, "e");
  EXPECT_EQ(hits[23].itemId, "s");

  EXPECT_EQ(GlobalSearch::run("plan", AppModule::tasks, all, 5).size(), 9u);
}

TEST(GlobalSearchTest, NoteBodiesAreReadAgainOnlyWhenTheNoteChanged) {
  const DateTime first = DateTime::utc(2026, 3, 1, 9, 0);
  const std::string body = R"([{"insert":"Hello world\n"}])";
  EXPECT_EQ(GlobalSearch::notePlainText("note-cache", first, body), "Hello world");
  // The same stamp keeps the cached text, whatever the body says now.
  EXPECT_EQ(GlobalSearch::notePlainText("note-cache", first, R"([{"insert":"Other\n"}])"),
            "Hello world");
  EXPECT_EQ(GlobalSearch::notePlainText("note-cache", DateTime::utc(2026, 3, 1, 9, 1),
                                        R"([{"insert":"Other\n"}])"),
            "Other");
}

}  // namespace
}  // namespace quorvel::testing
