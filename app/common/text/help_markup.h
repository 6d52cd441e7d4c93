#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class HelpSpanStyle { plain, bold, italic };

struct HelpMarkupSpan {
  std::string text;
  HelpSpanStyle style = HelpSpanStyle::plain;

  friend bool operator==(const HelpMarkupSpan&, const HelpMarkupSpan&) = default;
};

// The light markup of the help texts: "**bold**" and "*italic*", neither across a line break.
// Each match becomes a span of its inner text (the asterisks dropped), the text around it plain
// spans; anything else, a lone "*" or "****" included, stays as written. No span for empty text.
std::vector<HelpMarkupSpan> helpMarkupSpans(std::string_view text);

}  // namespace quorvel
