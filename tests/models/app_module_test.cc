/*
 * Pins how application modules are turned into backend keys and indexes and back, and how item
 * references behave as values. Fixed samples cover the accepted spellings, and a round trip over
 * the listed modules checks that both directions agree.
 */
#include "app/models/app_module.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorvel::testing {
namespace {

TEST(AppModuleTest, BackendKeysReadBackTrimmedAndInAnyCase) {
  // Plural spellings are accepted for some modules but not for scratchpad. "taskss" and "eventx"
  // rule out matching by prefix or stripping every final s, and the no-break space shows that
  // trimming goes beyond ASCII.
  const std::pair<const char*, std::optional<AppModule>> cases[] = {
      {"task", AppModule::tasks},
      {"tasks", AppModule::tasks},
      {" Notes ", AppModule::notes},
      {"DOCUMENT", AppModule::documents},
      {"documents", AppModule::documents},
      {"\u00A0events\t", AppModule::events},
      {"scratchpad", AppModule::scratchpad},
      {"scratchpads", std::nullopt},
      {"", std::nullopt},
      {"taskss", std::nullopt},
      {"note s", std::nullopt},
      {"eventx", std::nullopt},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(appModuleFromBackendKey(text), expected) << text;
  for (AppModule module : kAppModules) {
    EXPECT_EQ(appModuleFromBackendKey(backendKey(module)), module);
    EXPECT_EQ(appModuleFromIndex(appModuleIndex(module)), module);
  }
  // The round trip would hold under any numbering, so one index is fixed by number here.
  EXPECT_EQ(appModuleIndex(AppModule::events), 3);
  // One step outside the range on either side gives no module.
  EXPECT_EQ(appModuleFromIndex(5), std::nullopt);
  EXPECT_EQ(appModuleFromIndex(-1), std::nullopt);
}

TEST(AppModuleTest, ItemRefsCompareAndHashByModuleAndId) {
  AppItemRef note{AppModule::notes, "a1"};
  EXPECT_EQ(note.toString(), "note:a1");
  EXPECT_EQ(note, (AppItemRef{AppModule::notes, "a1"}));
  EXPECT_NE(note, (AppItemRef{AppModule::tasks, "a1"}));
  EXPECT_NE(note, (AppItemRef{AppModule::notes, "a2"}));
  // The duplicate note collapses only if equal references also hash alike, which leaves two of the
  // three entries.
  std::unordered_set<AppItemRef> refs{note, {AppModule::notes, "a1"}, {AppModule::tasks, "a1"}};
  EXPECT_EQ(refs.size(), 2u);
}

}  // namespace
}  // namespace quorvel::testing
