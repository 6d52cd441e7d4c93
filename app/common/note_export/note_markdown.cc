/*
 * Renders a note body as Markdown in two passes. The first turns the parsed lines into a raw and a
 * rendered text plus their block settings; the second writes them in order, adding list markers,
 * heading signs, fences and blank lines. Between the two, code lines are scanned for backticks,
 * since one fence length serves the whole document. The list counter, the open fence and the
 * previous block are carried from line to line.
 */
#include "app/common/note_export/note_markdown.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/common/note_body/note_body_lines.h"
#include "app/common/note_body/note_delta.h"
#include "app/common/text/ascii_text.h"
#include "app/common/text/byte_text.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kImagePlaceholder = "[image]";
constexpr std::string_view kImageMarkdown = "*\\[image\\]*";
// What text must escape to stay plain in Markdown.
constexpr std::string_view kEscaped = "\\`*_~[]";

// Both forms are kept because a code block needs `raw`, where escapes and marks would show as
// typed characters, while the other blocks use `rendered`.
struct Line {
  std::string rendered;
  std::string raw;
  std::string block;
  int64_t heading = 0;
  bool checked = false;
};

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kEscaped.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

size_t longestBacktickRun(std::string_view text) {
  size_t longest = 0;
  size_t run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The delimiter is one backtick longer than the longest run inside, so the text cannot close the
// span early: a``b is wrapped in three. A backtick at either end also needs a blank, or it would
// merge with the delimiter.
std::string codeSpan(std::string_view text) {
  std::string delimiter(longestBacktickRun(text) + 1, '`');
  bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  std::string out = delimiter;
  if (pad) out.push_back(' ');
  out += text;
  if (pad) out.push_back(' ');
  out += delimiter;
  return out;
}

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A line that would read as a list item, quote or heading gets its marker escaped.
std::string escapeLineStart(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && isAsciiSpace(line[at])) ++at;
  if (at == line.size()) return std::string(line);
  // Takes the index just past a marker: "- x" is escaped, "-x" is left alone.
  auto endsMarker = [&](size_t after) { return after == line.size() || isAsciiSpace(line[after]); };
  size_t insertAt = std::string_view::npos;
  char c = line[at];
  if (c == '-' || c == '+' || c == '>') {
    if (endsMarker(at + 1)) insertAt = at;
  } else if (c == '#') {
    size_t end = at;
    while (end < line.size() && line[end] == '#') ++end;
    // Seven or more signs make no heading in Markdown, and neither does "#tag".
    if (end - at <= 6 && endsMarker(end)) insertAt = at;
  } else if (isAsciiDigit(c)) {
    size_t end = at;
    while (end < line.size() && isAsciiDigit(line[end])) ++end;
    // The backslash goes before the "." or ")", as a digit cannot be escaped: "12. x" becomes
    // "12\. x".
    if (end < line.size() && (line[end] == '.' || line[end] == ')') && endsMarker(end + 1)) {
      insertAt = end;
    }
  }
  if (insertAt == std::string_view::npos) return std::string(line);
  std::string out(line.substr(0, insertAt));
  out.push_back('\\');
  out += line.substr(insertAt);
  return out;
}

std::string wrapInline(std::string_view piece, const DeltaAttributes& attributes) {
  // Code wins over the other marks and skips escaping, since backslashes are literal inside a code
  // span.
  if (attributes.isTrue("c")) return codeSpan(piece);
  std::string out = escapeText(piece);
  // Marks nest from the inside out, so a link ends up around the rest: [***x***](…) for bold and
  // italic.
  if (attributes.isTrue("b")) out = "**" + out + "**";
  if (attributes.isTrue("i")) out = "*" + out + "*";
  if (attributes.isTrue("s")) out = "~~" + out + "~~";
  std::optional<std::string> link = attributes.text("a");
  if (link && !link->empty()) out = "[" + out + "](" + *link + ")";
  return out;
}

// URI-component encoding, brackets too: they would end the link early.
std::string linkDestination(std::string_view segment) { return percentEncoded(segment, "-_.!~*'"); }

std::string imageMarkdown(const DeltaOp& op, const NoteImageLink& imageLink) {
  if (!imageLink || op.embedType() != "image") return std::string(kImageMarkdown);
  std::optional<OrderedJson> embed = op.embed();
  if (!embed || !embed->is_object()) return std::string(kImageMarkdown);
  std::optional<std::string> link = imageLink(*embed);
  if (!link) return std::string(kImageMarkdown);
  std::string out = "![](";
  size_t start = 0;
  while (true) {
    // The path is encoded piece by piece so that its "/" separators stay. For the last piece
    // `slash` is npos and substr runs to the end.
    size_t slash = link->find('/', start);
    out += linkDestination(std::string_view(*link).substr(start, slash - start));
    if (slash == std::string::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  out.push_back(')');
  return out;
}

std::vector<Line> linesFromDelta(std::string_view body, const NoteImageLink& imageLink) {
  std::vector<Line> lines;
  for (const NoteBodyLine& bodyLine : noteBodyLines(NoteDelta::parse(body))) {
    Line line;
    for (const DeltaOp& piece : bodyLine.pieces) {
      if (piece.kind() == DeltaOpKind::insertEmbed) {
        line.raw += kImagePlaceholder;
        line.rendered += imageMarkdown(piece, imageLink);
      } else {
        line.raw += piece.text();
        line.rendered += wrapInline(piece.text(), piece.attributes());
      }
    }
    line.block = bodyLine.attributes.text("block").value_or("");
    line.heading = bodyLine.attributes.integer("heading").value_or(0);
    line.checked = bodyLine.attributes.isTrue("checked");
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string fenceFor(const std::vector<Line>& lines) {
  // Starting at 2 gives at least three backticks, the shortest fence Markdown accepts; a run of
  // four in a code line makes it five.
  size_t longest = 2;
  for (const Line& line : lines) {
    if (line.block == "code") {
      longest = std::max(longest, longestBacktickRun(trimUnicodeRight(line.raw)));
    }
  }
  return std::string(longest + 1, '`');
}

std::string blockText(const Line& line, int& counter) {
  const std::string& block = line.block;
  // A line of another kind ends the list, so the next "ol" line starts again at 1.
  if (block != "ol") counter = 0;
  std::string_view rendered = trimUnicodeRight(line.rendered);
  if (block == "code") return std::string(trimUnicodeRight(line.raw));
  if (block == "ul") return "- " + std::string(rendered);
  if (block == "ol") return std::to_string(++counter) + ". " + std::string(rendered);
  if (block == "cl") return std::string(line.checked ? "- [x] " : "- [ ] ") + std::string(rendered);
  if (block == "quote") return "> " + std::string(rendered);
  if (line.heading >= 1) {
    return std::string(static_cast<size_t>(std::min<int64_t>(line.heading, 6)), '#') + " " +
           std::string(rendered);
  }
  if (trimUnicode(rendered).empty()) return "";
  return escapeLineStart(rendered);
}

}  // namespace

std::string markdownFromNoteContentJson(std::string_view body, std::string_view title,
                                        const NoteImageLink& imageLink) {
  std::string out;
  std::string_view trimmedTitle = trimUnicode(title);
  if (!trimmedTitle.empty()) {
    out += "# ";
    out += escapeText(trimmedTitle);
    out += "\n\n";
  }
  std::vector<Line> lines = linesFromDelta(body, imageLink);
  std::string fence = fenceFor(lines);
  bool inCode = false;
  const std::string* previousBlock = nullptr;
  int counter = 0;
  for (const Line& line : lines) {
    bool isCode = line.block == "code";
    if (isCode != inCode) {
      out += fence;
      out.push_back('\n');
      inCode = isCode;
    }
    // Keeps text after a list from being read as part of it. An opening fence gets no blank line,
    // as `inCode` is already set here, but a closing one does: a, code x, b give a, fence, x,
    // fence, blank line, b.
    if (previousBlock && *previousBlock != line.block && !inCode) out.push_back('\n');
    out += trimUnicodeRight(blockText(line, counter));
    out.push_back('\n');
    previousBlock = &line.block;
  }
  if (inCode) {
    out += fence;
    out.push_back('\n');
  }
  out.resize(trimUnicodeRight(out).size());
  return out;
}

}  // namespace quorvel
