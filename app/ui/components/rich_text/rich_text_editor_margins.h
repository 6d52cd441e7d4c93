#pragma once

// Room a list, quote or code line and each indent level take on the left (the right of a
// right-to-left line), and the list marker drawn in that room: shared by the line margins and the
// markers of the editor.

namespace quorvel::ui::rich_text_margins {

inline constexpr int kBaseMargin = 4;
inline constexpr int kBlockMargin = 28;
inline constexpr int kMarkerGap = 6;
inline constexpr int kCheckboxSize = 12;

}  // namespace quorvel::ui::rich_text_margins
