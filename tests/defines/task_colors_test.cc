/*
 * Checks the lookup of task colours by id, their labels from a text catalog and the accents
 * derived from them. Ids are the list index plus one, so 0 and 25 lie just outside the 24 entries.
 * Accents are judged by their contrast with the base colour, not by fixed values.
 */
#include "app/defines/task_colors.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

TEST(TaskColorsTest, LookupsAndGroups) {
  EXPECT_EQ(taskColorForKey(0), nullptr);
  EXPECT_EQ(taskColorForKey(25), nullptr);
  EXPECT_EQ(taskColorForKey(std::nullopt), nullptr);
  ASSERT_NE(taskColorForKey(24), nullptr);
  EXPECT_EQ(taskColorForKey(24)->key, "vividIndigo");
  ASSERT_EQ(kClassicTaskColors().size(), 12u);
  ASSERT_EQ(kVividTaskColors().size(), 12u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(allTaskColors()[i].id, i + 1);
  EXPECT_EQ(kVividTaskColors().front().key, "vividBlue");
}

TEST(TaskColorsTest, LabelsComeFromTheCatalog) {
  // The brackets show that a label went through the catalog, and with which key.
  const CatalogLookup texts = [](std::string_view key) { return "<" + std::string(key) + ">"; };
  EXPECT_EQ(taskColorLabel(texts, *taskColorForKey(23)), "<colorSky>");
  EXPECT_EQ(taskColorLabel(texts, *taskColorForKey(1)), "<colorBlue>");
  // This scheme is not in the table, and its label falls back to the bare key.
  EXPECT_EQ(taskColorLabel(texts, TaskColorScheme{99, "ochre", 0, 0}), "ochre");
  EXPECT_EQ(taskColorLabelForKey(texts, 0), std::nullopt);
  EXPECT_EQ(taskColorLabelForKey(texts, 4), "<colorTeal>");
}

TEST(TaskColorsTest, AccentStandsOutFromItsBase) {
  // Light blue in a light theme: the first lightness from 0.32 downward that reaches 4.0.
  const TaskColorScheme& blue = *taskColorForKey(1);
  const Argb accent = taskColorAccent(blue, Brightness::light);
  EXPECT_GE(color::contrastRatio(accent, blue.light), 4.0);
  const color::Hsl hsl = color::hslFromArgb(accent);
  EXPECT_LE(hsl.lightness, 0.32 + 0.005);
  // Goes one step of 0.02 back up: that lightness must miss 4.0, or the search went on too far.
  // The check is skipped when the step would lie above the start at 0.32; the extra 0.005 absorbs
  // rounding to 8-bit channels.
  color::Hsl previous = hsl;
  previous.lightness += 0.02;
  if (previous.lightness <= 0.325) {
    EXPECT_LT(color::contrastRatio(color::argbFromHsl(previous), blue.light), 4.0);
  }
  EXPECT_GE(hsl.saturation, 0.59);

  // Grey keeps its low saturation.
  const TaskColorScheme& grey = *taskColorForKey(10);
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const Argb greyAccent = taskColorAccent(grey, b);
    EXPECT_LT(color::hslFromArgb(greyAccent).saturation, 0.1);
    EXPECT_GE(color::contrastRatio(greyAccent, grey.forBrightness(b)), 4.0);
  }
  // Every entry ends up readable against its own colour in both brightnesses.
  for (const auto& entry : allTaskColors()) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // The whole table is held to 3.0, less than the 4.0 asked of blue and grey above.
      EXPECT_GE(color::contrastRatio(taskColorAccent(entry, b), entry.forBrightness(b)), 3.0)
          << entry.key;
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
