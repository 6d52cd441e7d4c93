/*
 * Checks that a view choice stored by name is read back as its enum value, that anything
 * unreadable gives the caller's fallback, and that the completed flag is true until something is
 * stored. Each test uses its own store in memory.
 */
#include "app/repositories/view_preferences.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvel::testing {

enum class NoteLayout { list, tiles, cards, grid };

// The enum value is the index into the names, so both must keep the same order.
std::string_view name(NoteLayout layout) {
  constexpr std::array<std::string_view, 4> kNames{"list", "tiles", "cards", "grid"};
  return kNames[static_cast<size_t>(layout)];
}

namespace {

constexpr std::array<NoteLayout, 4> kLayouts{NoteLayout::list, NoteLayout::tiles, NoteLayout::cards,
                                             NoteLayout::grid};

TEST(ViewPreferencesTest, StoredNamesMatchExactlyElseTheFallback) {
  MemoryPreferenceStore store;
  auto read = [&] {
    return readViewPreference(kNotesViewLayoutKey, kLayouts, NoteLayout::cards, store);
  };
  EXPECT_EQ(read(), NoteLayout::cards);
  writeViewPreference(kNotesViewLayoutKey, NoteLayout::grid, store);
  EXPECT_EQ(store.getString("notes_view_layout"), "grid");
  EXPECT_EQ(read(), NoteLayout::grid);
  // Wrong case, an unknown name and a number. The 3 is the index of grid, yet it still gives the
  // fallback, because only names are accepted.
  for (PreferenceValue odd : {PreferenceValue(std::string("Grid")),
                              PreferenceValue(std::string("board")), PreferenceValue(int64_t{3})}) {
    store.set(kNotesViewLayoutKey, odd);
    EXPECT_EQ(read(), NoteLayout::cards);
  }
  clearViewPreference(kNotesViewLayoutKey, store);
  EXPECT_FALSE(store.containsKey(kNotesViewLayoutKey));
}

TEST(ViewPreferencesTest, ShowCompletedFlagDefaultsToTrue) {
  MemoryPreferenceStore store;
  EXPECT_TRUE(readViewFlag(store));
  writeViewFlag(false, store);
  EXPECT_EQ(store.getBool("tasks_show_completed"), false);
  EXPECT_FALSE(readViewFlag(store));
  clearViewPreference(kTasksShowCompletedKey, store);
  EXPECT_TRUE(readViewFlag(store));
}

}  // namespace
}  // namespace quorvel::testing
