#include <gtest/gtest.h>

#include <string>

#include "app/providers/links/links_provider.h"
#include "app/providers/links/note_search_texts.h"
#include "tests/providers/notes/notes_provider_fixture.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

std::string bodyWith(const std::string& text) { return R"([{"insert":")" + text + R"(\n"}])"; }

size_t hitsFor(const LinkSources& sources, const std::string& query) {
  return GlobalSearch::run(query, AppModule::notes, sources.all(), SIZE_MAX).size();
}

// The note texts are read on a worker once the loop idles: a search before that finds the notes
// whose texts are read, and hears when the rest are; a few changed notes are read at once.
TEST_F(NotesProviderTest, NoteTextsAreReadAheadAndASearchBeforeThatIsToldWhenTheyAre) {
  start();
  const std::string listId = holder->lists().front()->id;
  const size_t count = NoteSearchTexts::kReadAtOnce + 20;
  for (size_t i = 0; i < count; ++i)
    repo().createNote({.contentJson = bodyWith("bring the passport " + std::to_string(i)),
                       .listId = listId,
                       .title = "Trip " + std::to_string(i)});
  holder->reloadFromRepository();

  LinkSources sources = LinkSources::of(nullptr, holder.get(), nullptr);
  int told = 0;
  sigc::connection listening = sources.noteTexts->addListener([&] { ++told; });
  ASSERT_TRUE(sources.noteTexts->pending());
  EXPECT_EQ(hitsFor(sources, "passport"), 0u) << "too many to read on the UI thread";
  EXPECT_EQ(hitsFor(sources, "trip"), count) << "titles are found all the same";

  ASSERT_TRUE(runMainLoopUntil([&] { return !sources.noteTexts->pending(); }));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(hitsFor(sources, "passport"), count);

  holder->createNote(bodyWith("the visa form"), listId, "Visa");
  EXPECT_TRUE(sources.noteTexts->pending());
  EXPECT_EQ(hitsFor(sources, "visa form"), 1u);
  ASSERT_TRUE(runMainLoopUntil([&] { return !sources.noteTexts->pending(); }));
  EXPECT_EQ(told, 1) << "nothing was missing";
  listening.disconnect();
}

}  // namespace
}  // namespace quorvel::testing
