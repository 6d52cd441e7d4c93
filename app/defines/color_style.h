#pragma once

namespace quorvel {

// How the interface is coloured: `colored` gives each module its own colour set, every other style
// one set for all modules. Stored as the index.
enum class ColorStyle { colored, blue, green, orange, yellow, red, grey, black, teal, neutral };

inline constexpr int kColorStyleCount = 10;

}  // namespace quorvel
