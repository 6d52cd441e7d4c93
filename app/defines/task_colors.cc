/*
 * Keeps the table of item colours and answers lookups by id, label and accent. A stored id leads
 * to a table entry, whose palette key leads to a catalog key and then to the text shown. Entries
 * are handed out as pointers and spans into constant data, so they stay valid for the whole run.
 */
#include "app/defines/task_colors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvel {
namespace {

// Position matters as well as id: the first twelve entries form the classic group and the rest the
// vivid one. Records store the id, so renumbering would recolour existing items.
constexpr std::array<TaskColorScheme, 24> kPalette = {{
    {1, "blue", 0xFFCCE5FF, 0xFF173355},         {2, "red", 0xFFFFCCCC, 0xFF4A1515},
    {3, "green", 0xFFCCF0D8, 0xFF14472A},        {4, "teal", 0xFFCCF0EE, 0xFF14404A},
    {5, "purple", 0xFFE8CCF5, 0xFF38174A},       {6, "magenta", 0xFFFFCCEC, 0xFF4A1535},
    {7, "yellow", 0xFFFFF5CC, 0xFF3D3A10},       {8, "orange", 0xFFFFE0CC, 0xFF4A2810},
    {9, "pink", 0xFFFFD0E0, 0xFF4A1525},         {10, "grey", 0xFFE0E0E0, 0xFF282828},
    {11, "brown", 0xFFEDD5BB, 0xFF3A2212},       {12, "indigo", 0xFFD0CCFF, 0xFF15154A},
    {13, "vividBlue", 0xFF5AB0FF, 0xFF1259B8},   {14, "vividRed", 0xFFFF6B6B, 0xFFB71C1C},
    {15, "vividGreen", 0xFF3DDC84, 0xFF116B2B},  {16, "turquoise", 0xFF1DE9B6, 0xFF00695C},
    {17, "violet", 0xFFB57BFF, 0xFF6A1FD1},      {18, "vividMagenta", 0xFFF06BE0, 0xFFA8179A},
    {19, "vividYellow", 0xFFFFE135, 0xFF7A5F00}, {20, "vividOrange", 0xFFFF9F43, 0xFFAD3A08},
    {21, "hotPink", 0xFFFF7EB6, 0xFFAD1457},     {22, "lime", 0xFFB4F03C, 0xFF436B0E},
    {23, "sky", 0xFF38D6FF, 0xFF00688C},         {24, "vividIndigo", 0xFF8C9EFF, 0xFF3B3BD4},
}};

// Plain colour names are shared with the colour-style names of the settings.
constexpr std::pair<std::string_view, std::string_view> kLabelKeys[] = {
    {"blue", "colorBlue"},
    {"red", "colorRed"},
    {"green", "colorGreen"},
    {"teal", "colorTeal"},
    {"purple", "colorPurple"},
    {"magenta", "colorMagenta"},
    {"yellow", "colorYellow"},
    {"orange", "colorOrange"},
    {"pink", "colorPink"},
    {"grey", "colorGrey"},
    {"brown", "colorBrown"},
    {"indigo", "colorIndigo"},
    {"vividBlue", "colorVividBlue"},
    {"vividRed", "colorVividRed"},
    {"vividGreen", "colorVividGreen"},
    {"turquoise", "colorTurquoise"},
    {"violet", "colorViolet"},
    {"vividMagenta", "colorVividMagenta"},
    {"vividYellow", "colorVividYellow"},
    {"vividOrange", "colorVividOrange"},
    {"hotPink", "colorHotPink"},
    {"lime", "colorLime"},
    {"sky", "colorSky"},
    {"vividIndigo", "colorVividIndigo"},
};

}  // namespace

// The split is by position, so a new classic colour means changing the 12 here and in the next
// function.
std::span<const TaskColorScheme> kClassicTaskColors() { return std::span(kPalette).first(12); }
std::span<const TaskColorScheme> kVividTaskColors() { return std::span(kPalette).subspan(12); }
std::span<const TaskColorScheme> allTaskColors() { return kPalette; }

// A linear scan over 24 entries, matching the id rather than the position.
const TaskColorScheme* taskColorForKey(std::optional<int> key) {
  if (!key) return nullptr;
  for (const auto& entry : kPalette) {
    if (entry.id == *key) return &entry;
  }
  return nullptr;
}

// Keys must match exactly, including case. A colour added to kPalette needs a row in kLabelKeys
// too, or its label falls back to the raw key.
std::string_view taskColorLabelKey(std::string_view paletteKey) {
  for (const auto& [key, label] : kLabelKeys) {
    if (key == paletteKey) return label;
  }
  return {};
}

std::string taskColorLabel(const CatalogLookup& texts, const TaskColorScheme& entry) {
  const std::string_view labelKey = taskColorLabelKey(entry.key);
  // An empty std::function throws when called, so it is tested first.
  if (labelKey.empty() || !texts) return std::string(entry.key);
  return texts(labelKey);
}

std::optional<std::string> taskColorLabelForKey(const CatalogLookup& texts,
                                                std::optional<int> key) {
  const TaskColorScheme* entry = taskColorForKey(key);
  if (!entry) return std::nullopt;
  return taskColorLabel(texts, *entry);
}

Argb taskColorAccent(const TaskColorScheme& entry, Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  const Argb base = entry.forBrightness(brightness);
  color::Hsl hsl = color::hslFromArgb(base);
  // Near-greys keep their low saturation, because raising it would give them a tint they do not
  // have. Other colours are lifted to at least 0.6.
  if (hsl.saturation >= 0.1) hsl.saturation = std::max(hsl.saturation, 0.6);
  hsl.lightness = dark ? 0.72 : 0.32;
  // Moves the lightness away from the base in steps of 0.02 until the contrast reaches 4.0. For
  // the light grey 0xFFE0E0E0 the first try at 0.32 already gives about 6.
  for (;;) {
    const Argb candidate = color::argbFromHsl(hsl);
    if (color::contrastRatio(candidate, base) >= 4.0) return candidate;
    // Ends the search near white or black and accepts the last candidate, even though its contrast
    // is still below 4.0.
    if (dark ? hsl.lightness >= 0.96 : hsl.lightness <= 0.06) return candidate;
    hsl.lightness = std::clamp(hsl.lightness + (dark ? 0.02 : -0.02), 0.0, 1.0);
  }
}

}  // namespace quorvel
