#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/common/color/color_utils.h"
#include "app/defines/color_style.h"

namespace quorvel {

using color::Argb;

// One background colour of items and lists, stored on records by `id` (1..24).
struct TaskColorScheme {
  int id;
  std::string_view key;
  Argb light;
  Argb dark;

  Argb forBrightness(Brightness b) const { return b == Brightness::dark ? dark : light; }
};

std::span<const TaskColorScheme> kClassicTaskColors();  // ids 1..12
std::span<const TaskColorScheme> kVividTaskColors();    // ids 13..24
std::span<const TaskColorScheme> allTaskColors();

// None for a missing key or one that matches no entry (0 means "no colour").
const TaskColorScheme* taskColorForKey(std::optional<int> key);

// Looks a catalog key up in the message catalog.
using CatalogLookup = std::function<std::string(std::string_view catalogKey)>;

// The catalog key of an entry's name; empty for a palette key not in the table.
std::string_view taskColorLabelKey(std::string_view paletteKey);
std::string taskColorLabel(const CatalogLookup& texts, const TaskColorScheme& entry);
std::optional<std::string> taskColorLabelForKey(const CatalogLookup& texts, std::optional<int> key);

// A stronger tone of the entry's hue that stands out against the entry's own colour.
Argb taskColorAccent(const TaskColorScheme& entry, Brightness brightness);

}  // namespace quorvel
