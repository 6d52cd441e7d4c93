/*
 * Turns a Markdown or text file into a note: a title and a body as Delta JSON.
 * markdownNoteFromFile checks the bytes, splitMarkdownTitle takes off a leading "# " heading, and
 * noteContentJsonFromMarkdown walks the remaining lines while tracking an open code fence. Outside
 * a fence, classify strips the block marker and InlineScanner pushes the formatted runs of what is
 * left; the line's block attributes go on the "\n" that closes it. The views passed along point
 * into the normalized copy made by splitLines, which must outlive them. Markup that does not match
 * stays literal text.
 */
#include "app/common/note_body/markdown_import.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "app/common/note_body/note_delta.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

// The converter follows the line and inline patterns of the format exactly, written out by hand:
// their look-behind is beyond the regular expression library, and the hand-written scan stays
// linear on hostile input.

size_t charLength(std::string_view s, size_t i) {
  size_t at = i;
  nextCodePoint(s, at);
  return at - i;
}

// Bytes of a line terminator at `i` (\r, \n, U+2028, U+2029), or 0.
size_t terminatorAt(std::string_view s, size_t i) {
  // Returning 0 past the end lets callers ask about i + 1 without a check of their own.
  if (i >= s.size()) return 0;
  char c = s[i];
  if (c == '\r' || c == '\n') return 1;
  if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
      (s[i + 2] == '\xA8' || s[i + 2] == '\xA9'))
    return 3;
  return 0;
}

bool hasTerminator(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (terminatorAt(s, i)) return true;
  }
  return false;
}

// Bytes of a white-space character (the \s class of the pattern language) at `i`, or 0.
size_t spaceAt(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  size_t at = i;
  char32_t cp = nextCodePoint(s, at);
  bool space = cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
               cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
  return space ? at - i : 0;
}

size_t skipSpaces(std::string_view s, size_t i) {
  while (size_t n = spaceAt(s, i)) i += n;
  return i;
}

// Drops the "\r" of each "\r\n" and splits at "\n"; a lone "\r" stays inside its line.
// `normalized` must come in empty and stay unchanged while the lines are in use, as they are views
// into it. Empty text gives one empty line, and so does the end of text after a final "\n".
std::vector<std::string_view> splitLines(std::string_view text, std::string& normalized) {
  normalized.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t crlf = text.find("\r\n", at);
    if (crlf == std::string_view::npos) crlf = text.size();
    normalized.append(text.substr(at, crlf - at));
    // For "a\r\nb" the first pass appends "a" and goes on at the "\n"; the second appends "\nb".
    // After the last piece this lies past the end, which stops the loop.
    at = crlf + 1;  // keeps the "\n"
  }
  std::vector<std::string_view> lines;
  std::string_view rest = normalized;
  while (true) {
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(rest);
      return lines;
    }
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
}

bool isBlank(std::string_view line) { return trimUnicode(line).empty(); }

// Markdown's escapes, whether or not an export writes them.
constexpr std::string_view kEscapable = "\\`*_~[]-+.)>#";

bool isEscapable(char c) { return kEscapable.find(c) != std::string_view::npos; }

// Removes a backslash only in front of a character from kEscapable: "1\. a\b" becomes "1. a\b". A
// backslash at the very end stays.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && isEscapable(s[i + 1])) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// Compares the scheme without regard to ASCII case, so "HTTPS:" passes; the schemes passed in must
// be lower case.
bool isLinkTarget(std::string_view target) {
  auto startsWith = [&](std::string_view scheme) {
    if (target.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      char c = target[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return startsWith("http:") || startsWith("https:") || startsWith("mailto:");
}

// Inline formatting of one line.
class InlineScanner {
 public:
  // Indexes line terminators and backtick runs in one pass, so that codeSpanAt can look up a
  // closing run instead of searching the text for each opening one.
  InlineScanner(std::string_view text, NoteDelta& out) : s_(text), out_(out) {
    for (size_t i = 0; i < s_.size();) {
      if (size_t n = terminatorAt(s_, i)) {
        terminators_.push_back(i);
        i += n;
      } else if (s_[i] == '`') {
        size_t start = i;
        while (i < s_.size() && s_[i] == '`') ++i;
        runsByLength_[i - start].push_back(start);
      } else {
        ++i;
      }
    }
  }

  // Meant to be called once per scanner. Text between elements is not pushed at once but stays
  // pending from plainStart_ until an element or the end flushes it.
  void run() {
    size_t p = 0;
    while (true) {
      p = s_.find_first_of("`[*~", p);
      if (p == std::string_view::npos) break;
      // 0 can mean "no element" because a real end is always greater than its start.
      if (size_t end = matchAt(p)) {
        p = plainStart_ = end;
      } else {
        ++p;  // markers are ASCII: the next byte starts a character
      }
    }
    flushPlain(s_.size());
  }

 private:
  // The last search for one marker: where it began, and where it found the marker or gave up.
  // `valid` tells a stored search from the blank entry the map creates on first access.
  struct Scan {
    size_t from = 0, end = 0;
    bool found = false;
    bool valid = false;
  };

  // An odd number of backslashes escapes the marker; with an even number they escape each other.
  bool escapedAt(size_t p) const {
    size_t count = 0;
    while (count < p && s_[p - 1 - count] == '\\') ++count;
    return count % 2 == 1;
  }

  // From a character boundary `from`, the first `marker` that no backslash escapes; none when an
  // unpaired backslash (before a line end) stops the run first. Starts move forward only and a
  // later start inside an earlier run ends where it ended, so the cache keeps this linear.
  std::optional<size_t> unescapedFrom(char marker, size_t from) {
    Scan& cache = scans_[marker];
    // In "[a [b" the search for "]" from 1 fails at 5, so the one from 4 is answered here without
    // reading the text again.
    if (cache.valid && from >= cache.from && from <= cache.end) {
      return cache.found ? std::optional<size_t>(cache.end) : std::nullopt;
    }
    size_t i = from;
    bool found = false;
    while (i < s_.size()) {
      char c = s_[i];
      if (c == '\\') {
        if (i + 1 >= s_.size() || terminatorAt(s_, i + 1)) break;
        // Skips the backslash and the whole character after it, which may be several bytes long.
        i += 1 + charLength(s_, i + 1);
      } else if (c == marker) {
        found = true;
        break;
      } else {
        i += charLength(s_, i);
      }
    }
    cache = {from, i, found, true};
    return found ? std::optional<size_t>(i) : std::nullopt;
  }

  // The literal text before an element starting at `p`.
  void flushPlain(size_t p) {
    if (p > plainStart_)
      out_.push(DeltaOp::text(unescape(s_.substr(plainStart_, p - plainStart_))));
    plainStart_ = p;
  }

  void emit(size_t p, std::string text, const char* key) {
    // The pending text comes earlier in the line, so it must be pushed before the element.
    flushPlain(p);
    DeltaAttributes attributes;
    attributes.setBool(key, true);
    out_.push(DeltaOp::text(std::move(text), std::move(attributes)));
  }

  // The end of the element that starts at `p`, after emitting it; 0 when none starts there.
  size_t matchAt(size_t p) {
    char c = s_[p];
    if (c != '`' && c != '[' && c != '*' && c != '~') return 0;
    if (escapedAt(p)) return 0;
    if (c == '`') return codeSpanAt(p);
    if (c == '[') return linkAt(p);
    // Bold is tried before italic. When it fails for "**a*", the first star finds its neighbour as
    // an empty pair and stays literal, then the second star gives an italic "a".
    if (c == '*' && p + 1 < s_.size() && s_[p + 1] == '*') {
      if (size_t end = pairedAt(p, '*', "b")) return end;
    }
    if (c == '~') return pairedAt(p, '~', "s");
    if (c == '*') return singleAt(p);
    return 0;
  }

  // The closing run must have exactly as many backticks as the opening one, with no line
  // terminator in between. Backslashes inside are ordinary text, so the content is not unescaped.
  size_t codeSpanAt(size_t p) {
    size_t n = 0;
    while (p + n < s_.size() && s_[p + n] == '`') ++n;
    size_t contentStart = p + n;
    auto runs = runsByLength_.find(n);
    if (runs == runsByLength_.end()) return 0;
    auto close = std::upper_bound(runs->second.begin(), runs->second.end(), contentStart);
    if (close == runs->second.end()) return 0;
    auto terminator = std::lower_bound(terminators_.begin(), terminators_.end(), contentStart);
    if (terminator != terminators_.end() && *terminator < *close) return 0;
    std::string_view content = s_.substr(contentStart, *close - contentStart);
    // One space on each side is dropped so that code can begin or end with a backtick: "`` `a` ``"
    // gives "`a`". Content of nothing but white space is left alone.
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
        !trimUnicode(content).empty()) {
      content = content.substr(1, content.size() - 2);
    }
    emit(p, std::string(content), "c");
    return *close + n;
  }

  size_t linkAt(size_t p) {
    auto close = unescapedFrom(']', p + 1);
    if (!close || *close == p + 1) return 0;
    size_t open = *close + 1;
    if (open >= s_.size() || s_[open] != '(') return 0;
    size_t i = open + 1;
    // Several "[" can lead to the same "](", as in "[[[a](b c)". Remembering the last target
    // scanned keeps it from being read again for each of them.
    if (open == targetOpen_) {
      i = targetEnd_;
    } else {
      while (i < s_.size() && s_[i] != ')' && !spaceAt(s_, i)) i += charLength(s_, i);
      targetOpen_ = open;
      targetEnd_ = i;
    }
    // An empty target, or one cut short by white space or the end of the text, is no link.
    if (i == open + 1 || i >= s_.size() || s_[i] != ')') return 0;
    std::string_view target = s_.substr(open + 1, i - open - 1);
    std::string text = unescape(s_.substr(p + 1, *close - p - 1));
    flushPlain(p);
    if (isLinkTarget(target)) {
      DeltaAttributes attributes;
      attributes.setText("a", target);
      out_.push(DeltaOp::text(std::move(text), std::move(attributes)));
    } else {
      // Other schemes (script, file, …) keep only their text.
      out_.push(DeltaOp::text(std::move(text)));
    }
    return i + 1;
  }

  // "**…**" or "~~…~~".
  size_t pairedAt(size_t p, char marker, const char* key) {
    if (p + 1 >= s_.size() || s_[p + 1] != marker) return 0;
    auto close = unescapedFrom(marker, p + 2);
    // The first unescaped marker must already begin the closing pair. In "**a*b**" the star after
    // "a" stands alone, so the text is not bold.
    if (!close || *close == p + 2 || *close + 1 >= s_.size() || s_[*close + 1] != marker) return 0;
    emit(p, unescape(s_.substr(p + 2, *close - p - 2)), key);
    return *close + 2;
  }

  size_t singleAt(size_t p) {
    auto close = unescapedFrom('*', p + 1);
    if (!close || *close == p + 1) return 0;
    emit(p, unescape(s_.substr(p + 1, *close - p - 1)), "i");
    return *close + 1;
  }

  std::string_view s_;
  NoteDelta& out_;
  // Positions here and in each list of runsByLength_ are ascending, because the constructor scans
  // forward; the binary searches in codeSpanAt depend on it.
  std::vector<size_t> terminators_;
  std::map<size_t, std::vector<size_t>> runsByLength_;
  std::map<char, Scan> scans_;
  size_t plainStart_ = 0;
  size_t targetOpen_ = std::string_view::npos;  // the last link target scanned, and where it ended
  size_t targetEnd_ = 0;
};

// "\s*[-*+]" etc.: the rest of an item line after its marker, when the line is one.
// (?:\s+(.*))?$ — nothing, or white space and a rest without line terminators.
std::optional<std::string_view> itemRest(std::string_view line, size_t afterMarker) {
  // A marker alone on its line is an item with empty text, while "-a" without white space is no
  // item.
  if (afterMarker == line.size()) return std::string_view();
  if (!spaceAt(line, afterMarker)) return std::nullopt;
  std::string_view rest = line.substr(skipSpaces(line, afterMarker));
  if (hasTerminator(rest)) return std::nullopt;
  return rest;
}

struct LineKind {
  std::string_view text;
  DeltaAttributes attributes;
};

// The order of the tests matters: a checklist line is also a valid bullet, so it is tried first.
// The leading white space of list items and quotes is dropped, so nested items come out flat.
LineKind classify(std::string_view line) {
  LineKind kind;
  size_t i = skipSpaces(line, 0);
  bool bullet = i < line.size() && (line[i] == '-' || line[i] == '*' || line[i] == '+');
  if (bullet) {
    // Checklist: marker, white space, "[ ]" / "[x]" / "[X]".
    size_t box = skipSpaces(line, i + 1);
    // White space is required between marker and box. "- [x]a" passes this test but fails
    // itemRest, and so becomes a bullet with the text "[x]a".
    if (box > i + 1 && box + 2 < line.size() && line[box] == '[' && line[box + 2] == ']' &&
        (line[box + 1] == ' ' || line[box + 1] == 'x' || line[box + 1] == 'X')) {
      if (auto rest = itemRest(line, box + 3)) {
        kind.text = *rest;
        kind.attributes.setText("block", "cl");
        if (line[box + 1] != ' ') kind.attributes.setBool("checked", true);
        return kind;
      }
    }
    if (auto rest = itemRest(line, i + 1)) {
      kind.text = *rest;
      kind.attributes.setText("block", "ul");
      return kind;
    }
  }
  size_t digits = i;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // The number itself is not kept, only that the item belongs to an ordered list.
  if (digits > i && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
    if (auto rest = itemRest(line, digits + 1)) {
      kind.text = *rest;
      kind.attributes.setText("block", "ol");
      return kind;
    }
  }
  if (i < line.size() && line[i] == '>') {
    // At most one white-space character after ">" is removed; further ones belong to the text.
    size_t start = i + 1 + spaceAt(line, i + 1);
    std::string_view rest = line.substr(start);
    if (!hasTerminator(rest)) {
      kind.text = rest;
      kind.attributes.setText("block", "quote");
      return kind;
    }
  }
  // Counted from the start of the line, not from `i`, so an indented "#" is plain text.
  size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && spaceAt(line, hashes)) {
    std::string_view rest = line.substr(skipSpaces(line, hashes));
    if (!hasTerminator(rest)) {
      kind.text = rest;
      // Levels 4 to 6 are stored as 3; seven or more hashes are no heading at all.
      kind.attributes.setInteger("heading", static_cast<int64_t>(std::min<size_t>(hashes, 3)));
      return kind;
    }
  }
  kind.text = line;
  return kind;
}

struct Fence {
  size_t length;
  std::string_view rest;
};

// Accepts three or more backticks after optional white space. Whether the line opens or closes a
// block depends on `rest`, which the caller checks.
std::optional<Fence> fenceOf(std::string_view line) {
  size_t i = skipSpaces(line, 0);
  size_t start = i;
  while (i < line.size() && line[i] == '`') ++i;
  if (i - start < 3) return std::nullopt;
  std::string_view rest = line.substr(i);
  if (hasTerminator(rest)) return std::nullopt;
  return Fence{i - start, rest};
}

DeltaAttributes codeLine() {
  DeltaAttributes attributes;
  attributes.setText("block", "code");
  return attributes;
}

}  // namespace

MarkdownTitleSplit splitMarkdownTitle(std::string_view text) {
  std::string normalized;
  std::vector<std::string_view> lines = splitLines(text, normalized);
  size_t first = 0;
  while (first < lines.size() && isBlank(lines[first])) ++first;
  if (first == lines.size()) return {};
  std::string_view heading = trimUnicode(lines[first]);
  // The heading is trimmed, so "# " has become "#" and is no title; "## A" fails as well because
  // its second character is no white space.
  bool isTitle = heading.size() > 1 && heading[0] == '#' && spaceAt(heading, 1) &&
                 !hasTerminator(heading.substr(skipSpaces(heading, 1)));
  // Without a title line the text goes back as it came, line endings included.
  if (!isTitle) return {std::string(text), ""};
  MarkdownTitleSplit split;
  std::string_view title = trimUnicode(heading.substr(skipSpaces(heading, 1)));
  // Takes out every backslash, not only the escaping ones as unescape does: "1\. Plan" becomes "1.
  // Plan".
  std::remove_copy(title.begin(), title.end(), std::back_inserter(split.title), '\\');
  // Blank lines between the title and the body are dropped; those further down are kept.
  size_t next = first + 1;
  while (next < lines.size() && isBlank(lines[next])) ++next;
  for (size_t i = next; i < lines.size(); ++i) {
    if (i > next) split.body.push_back('\n');
    split.body.append(lines[i]);
  }
  return split;
}

std::string noteContentJsonFromMarkdown(std::string_view markdown) {
  std::string normalized;
  std::vector<std::string_view> lines = splitLines(markdown, normalized);
  NoteDelta delta;
  // 0 outside a code block, otherwise the number of backticks that opened it. A block that is
  // never closed runs to the end of the note.
  size_t openFence = 0;
  for (std::string_view line : lines) {
    auto fence = fenceOf(line);
    if (openFence == 0) {
      // A line like "```a```" has backticks after the opening run, so it is inline code and opens
      // no block.
      if (fence && fence->rest.find('`') == std::string_view::npos) {
        openFence = fence->length;
        continue;
      }
    } else {
      // The closing fence must be at least as long as the opening one and carry no text. In a
      // block opened with four backticks, a line of three is code.
      if (fence && fence->length >= openFence && trimUnicode(fence->rest).empty()) {
        openFence = 0;
        continue;
      }
      // Code keeps its spaces, markers and backslashes, so neither classify nor InlineScanner sees
      // it.
      delta.push(DeltaOp::text(std::string(line)));
      delta.push(DeltaOp::text("\n", codeLine()));
      continue;
    }
    // Trimmed on the right first, so "- " reaches classify as "-" and still counts as an empty
    // item.
    LineKind kind = classify(trimUnicodeRight(line));
    if (!kind.text.empty()) InlineScanner(kind.text, delta).run();
    delta.push(DeltaOp::text("\n", std::move(kind.attributes)));
  }
  // Fence lines push nothing, so a text made up only of them, such as a lone "```", ends up here.
  if (delta.empty()) return std::string(kEmptyNoteBody);
  return delta.toJson();
}

std::variant<MarkdownNote, MarkdownImportError> markdownNoteFromFile(std::string_view bytes,
                                                                     std::string_view fileName) {
  // Comes first, since the scans below step through the text by code points.
  if (!isValidUtf8(bytes)) return MarkdownImportError::unreadable;
  std::string fallback(fileName);
  for (std::string_view extension : {".md", ".markdown", ".txt"}) {
    if (fallback.size() >= extension.size() &&
        fallback.compare(fallback.size() - extension.size(), extension.size(), extension) == 0) {
      fallback.erase(fallback.size() - extension.size());
      // Only one extension is removed, so "notes.md.txt" becomes "notes.md". The comparison is
      // case-sensitive.
      break;
    }
  }
  MarkdownTitleSplit split = splitMarkdownTitle(bytes);
  MarkdownNote note{noteContentJsonFromMarkdown(split.body),
                    split.title.empty() ? std::move(fallback) : std::move(split.title)};
  // The limit applies to the finished JSON, not to the file, because attributes and quoting change
  // the size. A body of exactly the limit passes.
  if (static_cast<int64_t>(note.contentJson.size()) > kNoteBodySyncLimitBytes)
    return MarkdownImportError::tooLarge;
  return note;
}

}  // namespace quorvel
