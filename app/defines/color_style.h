#pragma once

namespace quorvel {

// How modules are coloured; stored by index in the settings.
enum class ColorStyle { colored, blue, green, orange, yellow, red, grey, black, teal, neutral };
inline constexpr int kColorStyleCount = 10;

// What a tap and a long press on a module's add button do; stored by index in the settings.
enum class AddButtonGesture { addThenCapture, captureThenAdd };

enum class Brightness { light, dark };

}  // namespace quorvel
