#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A note laid out as a PDF document (A4) in the Inter typeface. Pictures show as "[image]".
// Safe to call on a worker thread; builds run one at a time.
class NotePdf {
 public:
  // Where the four Inter font files (Inter-Regular, -Bold, -Italic, -BoldItalic, .otf or .ttf)
  // are looked for; the first folder holding all four wins.
  static void setFontDirectories(std::vector<std::string> directories);
  static std::vector<std::string> fontDirectories();

  // The bytes of the PDF of `title` (trimmed) and `body` (note body JSON). A malformed body gives
  // the title alone. Throws std::runtime_error when the PDF cannot be written.
  static std::string build(std::string_view body, std::string_view title);

  // The family the next build uses: "Inter" once the fonts are loaded, else the built-in sans.
  static std::string fontFamily();
};

}  // namespace quorvel
