/*
 * Checks the colour schemes built from a seed against a JSON table of expected colours, and the
 * HCT conversion on its own. Each seed gives a light and a dark scheme, whose roles are read
 * through member pointers and may differ from the table by one step per channel. The same
 * tolerance applies when colours go to hue, chroma and tone and back.
 */
#include "app/defines/color_scheme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/common/color/hct.h"

namespace quorvel::testing {
namespace {

using color::Argb;

// Skips the first character, reads the rest as hex and forces full alpha, so "#577AFF" becomes
// 0xFF577AFF. An empty string makes substr throw.
Argb parseHex(const std::string& text) {
  return 0xFF000000u | static_cast<Argb>(std::stoul(text.substr(1), nullptr, 16));
}

// The largest single difference, not a sum: one step off in all three channels still gives 1.
// Alpha is left out.
int channelDistance(Argb a, Argb b) {
  return std::max({std::abs(color::redOf(a) - color::redOf(b)),
                   std::abs(color::greenOf(a) - color::greenOf(b)),
                   std::abs(color::blueOf(a) - color::blueOf(b))});
}

TEST(ColorSchemeTest, TonalSpotSchemesMatchTheReferenceTable) {
  std::ifstream in(QUORVEL_SOURCE_DIR "/tests/defines/data/tonal_spot_schemes.json");
  ASSERT_TRUE(in) << "reference table missing";
  const auto reference = nlohmann::json::parse(in);
  const std::pair<const char*, Argb> seeds[] = {
      {"blue", 0xFF577AFF}, {"green", 0xFF4CAF50}, {"red", 0xFFF44336},  {"orange", 0xFFFF9800},
      {"teal", 0xFF009688}, {"brown", 0xFF795548}, {"grey", 0xFF607D8B}, {"black", 0xFF212121},
  };
  int compared = 0;
  for (const auto& [name, seed] : seeds) {
    for (bool dark : {false, true}) {
      const std::string key = std::string(name) + (dark ? "/dark" : "/light");
      ASSERT_TRUE(reference.contains(key)) << key;
      const ColorScheme scheme = ColorScheme::fromSeed(seed, dark);
      for (const auto& role : ColorScheme::roles()) {
        ASSERT_TRUE(reference[key].contains(role.name)) << key << " " << role.name;
        const Argb expected = parseHex(reference[key][role.name].get<std::string>());
        EXPECT_LE(channelDistance(scheme.*role.member, expected), 1)
            << key << " " << role.name << ": " << color::hexRgb(scheme.*role.member) << " vs "
            << color::hexRgb(expected);
        ++compared;
      }
    }
  }
  // 8 seeds, 2 brightnesses and 37 roles make 592. The loop only visits what roles() lists, so a
  // role dropped from that list would go unnoticed without this count.
  EXPECT_EQ(compared, 8 * 2 * 37);
}

TEST(ColorSchemeTest, HctRoundTripsOpaqueColours) {
  for (Argb c : {0xFF577AFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu,
                 0xFF808080u, 0xFFF44336u}) {
    const auto hct = color::Hct::fromArgb(c);
    EXPECT_LE(channelDistance(color::Hct::solve(hct.hue(), hct.chroma(), hct.tone()), c), 1)
        << color::hexRgb(c);
  }
  // Asking for more chroma than the gamut holds keeps hue and tone and gives the closest colour.
  const Argb vivid = color::Hct::solve(280, 200, 50);
  EXPECT_NEAR(color::lstarFromArgb(vivid), 50, 0.5);
  EXPECT_NEAR(color::Hct::fromArgb(vivid).hue(), 280, 2);
}

}  // namespace
}  // namespace quorvel::testing
