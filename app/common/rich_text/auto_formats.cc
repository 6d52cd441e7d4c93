/*
 * Turns what was just typed into formatting: a rule looks at the line around the new character
 * and, on a match, edits the controller. runAutoFormats hands the rules the same `typed` one after
 * another, so a later rule works on the text and selection an earlier one left. The controller
 * must already hold the typed character at `index`: the shortcut rules read up to `index + 1` to
 * include it, while link detection stops at `index` to leave it out. leaveEmptyBlock and
 * isOpenableLink stand apart from that run.
 */
#include "app/common/rich_text/auto_formats.h"

#include <array>
#include <string>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/rich_text/rich_text_controller.h"
#include "app/common/text/utf16.h"

namespace quorvel {
namespace {

DeltaAttributes one(std::string_view key, std::string raw) {
  DeltaAttributes a;
  a.setRaw(key, std::move(raw));
  return a;
}

// The text of the line holding `index`, from its start up to `index`.
std::u16string lineBefore(const RichTextController& c, size_t index, size_t& start) {
  start = c.lineStart(index);
  return c.textBetween(start, index);
}

// Skips `index` units and drops the next `length`. At `index` 0 the retain is empty and
// pushDeltaOp leaves it out.
void removeRange(RichTextController& c, size_t index, size_t length) {
  NoteDelta change;
  pushDeltaOp(change, DeltaOp::retain(index));
  pushDeltaOp(change, DeltaOp::remove(length));
  c.compose(change);
}

bool isSpace(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == 0xA0; }

// "- " and its kin, typed at a line's start.
void lineShortcut(RichTextController& c, size_t index, std::string_view typed) {
  if (typed != " " && typed != "`") return;
  DeltaAttributes line = c.lineAttributesAt(index);
  // A line that is already a list, quote, code or heading keeps its text literally, so "- " inside
  // a code line stays as typed.
  if (line.has("block") || line.has("heading")) return;
  size_t start = 0;
  std::u16string before = lineBefore(c, index + 1, start);
  DeltaAttributes format;
  if (typed == "`") {
    if (before != u"```") return;
    format = one("block", R"("code")");
  } else {
    // The line up to the cursor without the typed space. It has to match as a whole, so "a - "
    // does nothing. A lone space gives an empty marker, which must not reach the heading case as
    // level 0.
    std::u16string marker = before.substr(0, before.size() - 1);
    if (marker == u"-" || marker == u"*" || marker == u"+") {
      format = one("block", R"("ul")");
    } else if (marker == u"[]" || marker == u"[ ]") {
      format = one("block", R"("cl")");
    } else if (marker == u">") {
      format = one("block", R"("quote")");
    } else if (!marker.empty() && marker.find_first_not_of(u'#') == std::u16string::npos &&
               marker.size() <= 6) {
      // "### " leaves a marker of three characters, so heading 3. Seven or more fall through to
      // the return.
      format = one("heading", std::to_string(marker.size()));
    } else if (marker.size() >= 2 && marker.back() == u'.' &&
               marker.find_first_not_of(u"0123456789") == marker.size() - 1) {
      // "12." has its first non-digit at 2, the last position, and passes; "1.2." has it at 1 and
      // does not.
      format = one("block", R"("ol")");
    } else {
      return;
    }
  }
  removeRange(c, start, before.size());
  c.formatText(start, 0, format);
}

// **x** and its kin, closed by the character just typed.
void inlineShortcut(RichTextController& c, size_t index, std::string_view typed) {
  if (typed.size() != 1 || std::string_view("*_~`").find(typed[0]) == std::string_view::npos)
    return;
  struct Marker {
    std::u16string_view text;
    const char* key;
  };
  // Double markers stand before single ones, so the end of "**x**" is tried as bold before the "*"
  // entry is reached.
  static constexpr std::array<Marker, 6> kMarkers = {
      {{u"**", "b"}, {u"__", "b"}, {u"~~", "s"}, {u"*", "i"}, {u"_", "i"}, {u"`", "c"}}};
  size_t start = 0;
  std::u16string before = lineBefore(c, index + 1, start);
  for (const Marker& m : kMarkers) {
    size_t n = m.text.size();
    if (before.size() < 2 * n + 1 || before.compare(before.size() - n, n, m.text) != 0) continue;
    size_t closing = before.size() - n;
    // A single marker must not be half of a double one.
    if (n == 1 && before[closing - 1] == m.text[0]) continue;
    // For "**x**" closing is 3 and the search back from 2 finds 0, which leaves 3 - 0 - 2 = 1 unit
    // of content.
    size_t opening = before.rfind(m.text, closing - 1);
    // An opening that is the second half of a pair is skipped together with that pair. "**x*"
    // finds 1, sees a marker at 0 and gives up, so a bold text still being closed does not turn
    // italic.
    while (opening != std::u16string::npos && n == 1 && opening > 0 &&
           before[opening - 1] == m.text[0])
      opening = opening >= 2 ? before.rfind(m.text, opening - 2) : std::u16string::npos;
    if (opening == std::u16string::npos || opening + n >= closing) continue;
    // Catches longer runs: in "a***x*" the search steps from 3 to 1, where another marker follows
    // at 2.
    if (n == 1 && before[opening + 1] == m.text[0]) continue;
    if (isSpace(before[opening + n]) || isSpace(before[closing - 1])) continue;
    if (opening > 0 && !isSpace(before[opening - 1]) && m.text[0] == u'_') continue;  // snake_case
    size_t contentStart = start + opening;
    size_t contentLength = closing - opening - n;
    // The closing marker goes first; removing the opening one before it would shift the closing
    // position by `n`.
    removeRange(c, start + closing, n);
    removeRange(c, contentStart, n);
    c.formatText(contentStart, contentLength, one(m.key, "true"));
    c.setSelection(TextSelection::collapsed(contentStart + contentLength));
    // What is typed next is plain again.
    c.formatText(contentStart + contentLength, 0, one(m.key, "null"));
    return;
  }
}

// A web or mail address before the space or line just typed becomes a link.
void linkDetection(RichTextController& c, size_t index, std::string_view typed) {
  if (typed != " " && typed != "\n") return;
  size_t start = 0;
  std::u16string before = lineBefore(c, index, start);
  size_t wordStart = before.size();
  while (wordStart > 0 && !isSpace(before[wordStart - 1])) --wordStart;
  std::u16string word = before.substr(wordStart);
  // Punctuation at the end belongs to the sentence, not the address. Only the end is trimmed, so
  // `wordStart` still holds.
  while (!word.empty() &&
         std::u16string_view(u".,;:!?)'\"").find(word.back()) != std::u16string_view::npos)
    word.pop_back();
  std::string url = fromUtf16(word);
  std::string target;
  if (url.starts_with("http://") || url.starts_with("https://")) {
    if (url.size() <= 8 || url.find('.') == std::string::npos) return;
    target = url;
  } else if (url.starts_with("www.") && url.size() > 5) {
    target = "https://" + url;
  } else if (url.starts_with("mailto:") && url.find('@') != std::string::npos) {
    target = url;
  } else {
    return;
  }
  if (c.styleAt({start + wordStart, start + wordStart + word.size()}).has("a")) return;
  DeltaAttributes link;
  link.setText("a", target);
  TextSelection keep = c.selection();
  c.formatText(start + wordStart, word.size(), link);
  c.setSelection(keep);
}

bool isRightToLeft(char32_t ch) {
  return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0xFB1D && ch <= 0xFDFF) ||
         (ch >= 0xFE70 && ch <= 0xFEFF) || (ch >= 0x10800 && ch <= 0x10FFF) ||
         (ch >= 0x1E800 && ch <= 0x1EFFF);
}

// A character that neither this test nor isRightToLeft accepts, such as a digit or a space, is
// passed over in the search for the line's direction.
bool isStrongLeftToRight(char32_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         (ch >= 0xC0 && ch < 0x0590 && ch != 0xD7 && ch != 0xF7);
}

void textDirection(RichTextController& c, size_t index) {
  size_t start = c.lineStart(index);
  size_t end = c.lineEnd(index);
  std::u16string line = c.textBetween(start, end);
  bool rtl = false, found = false;
  for (size_t i = 0; i < line.size() && !found; ++i) {
    char32_t ch = line[i];
    // Joins a surrogate pair before the range tests: 0xD802 0xDC00 gives 0x10000 + 0x800 + 0 =
    // 0x10800, the first of a right-to-left range.
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < line.size()) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (line[i + 1] - 0xDC00);
      ++i;
    }
    if (isRightToLeft(ch))
      rtl = found = true;
    else if (isStrongLeftToRight(ch))
      found = true;
  }
  // Without a strong character the line keeps the direction it has.
  if (!found) return;
  bool marked = c.lineAttributesAt(index).text("direction") == "rtl";
  if (rtl == marked) return;
  TextSelection keep = c.selection();
  c.formatText(start, 0, one("direction", rtl ? R"("rtl")" : "null"));
  c.setSelection(keep);
}

}  // namespace

void runAutoFormats(RichTextController& controller, const std::vector<AutoFormat>& formats,
                    size_t index, std::string_view typed) {
  for (AutoFormat format : formats) {
    switch (format) {
      case AutoFormat::links:
        linkDetection(controller, index, typed);
        break;
      case AutoFormat::inlineShortcuts:
        inlineShortcut(controller, index, typed);
        break;
      case AutoFormat::lineShortcuts:
        lineShortcut(controller, index, typed);
        break;
      case AutoFormat::textDirection:
        // Uses the selection, not `index`: an inline shortcut run before this has taken its
        // markers out and set the cursor after the content.
        textDirection(controller, controller.selection().start());
        break;
    }
  }
}

bool leaveEmptyBlock(RichTextController& controller, size_t index) {
  size_t start = controller.lineStart(index);
  if (controller.lineEnd(index) != start) return false;
  DeltaAttributes line = controller.lineAttributesAt(index);
  if (!line.has("block")) return false;
  DeltaAttributes clear;
  // Clears just the keys the line has; others, such as a direction, stay.
  for (const auto& e : line.entries()) {
    if (e.key == "block" || e.key == "checked" || e.key == "indent") clear.setRaw(e.key, "null");
  }
  controller.formatText(start, 0, clear);
  return true;
}

bool isOpenableLink(std::string_view url) {
  // Lowers ASCII letters of at most the first `n` bytes. A shorter address gives a shorter string,
  // which then matches no scheme.
  auto lower = [](std::string_view s, size_t n) {
    std::string out(s.substr(0, n));
    for (char& ch : out) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return out;
  };
  return lower(url, 7) == "http://" || lower(url, 8) == "https://" ||
         (lower(url, 7) == "mailto:" && url.size() > 7);
}

}  // namespace quorvel
