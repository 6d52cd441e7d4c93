/*
 * Keeps a rich text document as a delta and turns edits into changes on it. An edit method reads
 * the current document, builds one change in old-document positions and hands it to `apply`, which
 * updates the text, the cached length, the undo stacks, the selection and the pending style before
 * it tells listeners. Undo and redo send stored changes through the same path under a source that
 * is not recorded again. Positions count UTF-16 units while the text is held as UTF-8, so the
 * scans walk code points. The line helpers rely on the document ending with a newline, which
 * carries the attributes of its line.
 */
#include "app/common/rich_text/rich_text_controller.h"

#include <algorithm>
#include <array>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"
#include "app/common/time/clock.h"

namespace quorvel {
namespace {

// These keys sit on a line's newline; a key not listed here is treated as inline by `formatText`,
// `inlineOnly` and `lineAttributesAt`.
constexpr std::array<std::string_view, 6> kLineKeys = {"heading", "block",     "alignment",
                                                       "indent",  "direction", "checked"};

// Calls `visit(position, op)` for every operation until it answers false.
template <typename Visit>
void eachOp(const NoteDelta& doc, Visit visit) {
  size_t position = 0;
  for (const DeltaOp& op : doc.ops()) {
    size_t length = op.length();
    if (!visit(position, length, op)) return;
    position += length;
  }
}

// The position of the first newline at or after `index`, or `none`.
std::optional<size_t> newlineFrom(const NoteDelta& doc, size_t index) {
  // Operations that end at or before `index` are skipped whole; inside the others `at` counts
  // bytes and `unit` counts positions.
  std::optional<size_t> found;
  eachOp(doc, [&](size_t position, size_t length, const DeltaOp& op) {
    if (position + length <= index || op.kind() != DeltaOpKind::insertText) return true;
    const std::string& text = op.text();
    size_t at = 0, unit = position;
    while (at < text.size()) {
      if (text[at] == '\n' && unit >= index) {
        found = unit;
        return false;
      }
      // Code points from 0x10000 up take two UTF-16 units: in "a😀\n" at position 0 the newline is
      // found at 3, though its byte offset is 5.
      unit += nextCodePoint(text, at) >= 0x10000 ? 2 : 1;
    }
    return true;
  });
  return found;
}

// The operation holding `index`, or null.
const DeltaOp* opAt(const NoteDelta& doc, size_t index) {
  // The pointer goes into the operations of `doc`, so it must not be used after the document
  // changes. An index at or past the total length gives null.
  const DeltaOp* found = nullptr;
  eachOp(doc, [&](size_t position, size_t length, const DeltaOp& op) {
    if (index < position + length) {
      found = &op;
      return false;
    }
    return true;
  });
  return found;
}

DeltaAttributes inlineOnly(const DeltaAttributes& attributes) {
  DeltaAttributes out;
  for (const auto& e : attributes.entries()) {
    if (!isLineAttribute(e.key)) out.setRaw(e.key, e.rawValue);
  }
  return out;
}

// Values are compared as raw JSON text, so two spellings of an equal value count as different.
DeltaAttributes intersect(const DeltaAttributes& a, const DeltaAttributes& b) {
  DeltaAttributes out;
  for (const auto& e : a.entries()) {
    const std::string* other = b.raw(e.key);
    if (other && *other == e.rawValue) out.setRaw(e.key, e.rawValue);
  }
  return out;
}

// False for an empty document and for one that ends in an embed.
bool endsWithNewline(const NoteDelta& doc) {
  const auto& ops = doc.ops();
  return !ops.empty() && ops.back().kind() == DeltaOpKind::insertText &&
         !ops.back().text().empty() && ops.back().text().back() == '\n';
}

NoteDelta withClosingNewline(NoteDelta doc) {
  if (!endsWithNewline(doc)) doc.push(DeltaOp::text("\n"));
  return doc;
}

// A monotonic clock, so setting the system time neither splits nor joins undo groups.
int64_t nowMicroseconds() { return currentClock().monotonicMicroseconds(); }

// The line attributes of a line that Enter opens below one with `line`: a list, quote or code
// block goes on, a heading or a tick does not.
DeltaAttributes openedLineAttributes(DeltaAttributes line) {
  line.erase("heading");
  line.erase("checked");
  return line;
}

}  // namespace

bool isLineAttribute(std::string_view key) {
  return std::find(kLineKeys.begin(), kLineKeys.end(), key) != kLineKeys.end();
}

// `length_` is computed from `document_`, so `document_` must stay declared before it in the
// class.
RichTextController::RichTextController(NoteDelta document, std::vector<AutoFormat> autoFormats)
    : document_(withClosingNewline(std::move(document))),
      length_(document_.length()),
      autoFormats_(std::move(autoFormats)) {}

// The automatic formats run last because they work on the document with the new text already in
// it. A lone newline that replaces nothing may instead be used up by `leaveEmptyBlock`, and then
// nothing is inserted.
void RichTextController::typeText(size_t index, size_t length, std::string_view text) {
  if (text == "\n" && length == 0 && leaveEmptyBlock(*this, index)) return;
  replaceText(index, length, text);
  runAutoFormats(*this, autoFormats_, index, text);
}

// An embed adds U+FFFC, three bytes in UTF-8 but one UTF-16 unit, so positions in the text match
// those in the document.
std::string RichTextController::plainText() const {
  std::string out;
  for (const DeltaOp& op : document_.ops()) {
    if (op.kind() == DeltaOpKind::insertText)
      out += op.text();
    else if (op.kind() == DeltaOpKind::insertEmbed)
      out += "\xEF\xBF\xBC";
  }
  return out;
}

std::u16string RichTextController::textBetween(size_t start, size_t end) const {
  std::u16string out;
  eachOp(document_, [&](size_t position, size_t length, const DeltaOp& op) {
    if (position >= end) return false;
    if (position + length <= start) return true;
    if (op.kind() == DeltaOpKind::insertEmbed) {
      out.push_back(u'\uFFFC');
    } else if (op.kind() == DeltaOpKind::insertText) {
      std::u16string units = toUtf16(op.text());
      // Cuts the overlap out of the operation: one at position 4 with length 6, asked for 6 .. 8,
      // gives `from` 2 and `to` 4.
      size_t from = start > position ? start - position : 0;
      size_t to = std::min(length, end - position);
      out.append(units, from, to - from);
    }
    return true;
  });
  return out;
}

// The last place for a cursor is just before the closing newline: length 6 allows 0 to 5.
TextSelection RichTextController::clamped(TextSelection s) const {
  size_t last = length_ > 0 ? length_ - 1 : 0;
  return {std::min(s.base, last), std::min(s.extent, last)};
}

void RichTextController::compose(const NoteDelta& change, std::optional<TextSelection> after,
                                 ChangeSource source) {
  apply(change, after, source);
}

// The order matters: the inverse is taken while the change is applied, the length is refreshed
// before the selection is clamped to it, and listeners run last so that they see the finished
// state.
void RichTextController::apply(const NoteDelta& change, std::optional<TextSelection> after,
                               ChangeSource source) {
  RichTextChange event;
  event.source = source;
  TextSelection oldSelection = selection_;
  if (!change.empty()) {
    NoteDelta inverse = applyChange(document_, change);
    if (!endsWithNewline(document_)) document_.push(DeltaOp::text("\n"));
    length_ = document_.length();
    // A retain without attributes sets neither flag, so a change made only of those is not
    // announced unless the selection moves.
    for (const DeltaOp& op : change.ops()) {
      if (op.isInsert() || op.kind() == DeltaOpKind::remove)
        event.textChanged = true;
      else if (!op.attributes().empty())
        event.formatChanged = true;
    }
    // A history change matches neither branch, as `replay` has already moved its step between the
    // stacks.
    if (source == ChangeSource::local) {
      record(change, inverse, oldSelection, after.value_or(selection_));
    } else if (source == ChangeSource::remote) {
      // The stored steps were made against the document before the change: they start afresh.
      clearHistory();
    }
    event.change = change;
  }
  // Without a given selection both ends are carried along: with the cursor at 5, three units
  // inserted at 2 move it to 8, while an insert exactly at 5 leaves it there.
  TextSelection next = after ? *after
                             : TextSelection{transformPosition(change, selection_.base),
                                             transformPosition(change, selection_.extent)};
  selection_ = clamped(next);
  // A pending style belongs to one cursor place and is dropped once text changes or the selection
  // moves; a pure format change keeps it.
  if (event.textChanged || !(selection_ == oldSelection)) pendingStyle_ = DeltaAttributes();
  event.selectionChanged = !(selection_ == oldSelection);
  if (!event.textChanged && !event.formatChanged && !event.selectionChanged) return;
  changeSignal_.emit(event);
  notifyListeners();
}

void RichTextController::record(const NoteDelta& change, const NoteDelta& inverse,
                                TextSelection before, TextSelection after) {
  // Redo steps were made against a document that this new edit has just replaced.
  redo_.clear();
  int64_t now = nowMicroseconds();
  // The gap is measured from the previous edit, not from the start of the step: edits at 0, 400
  // and 800 ms share one step, while a pause of 600 ms starts another.
  if (!sealed_ && !undo_.empty() && now - lastRecordAt_ < kGroupMicroseconds) {
    Step& last = undo_.back();
    last.redo = composeDeltas(last.redo, change);
    // Composed the other way round from `redo`, since the newest edit has to be undone first.
    // `selectionBefore` stays that of the group's first edit.
    last.undo = composeDeltas(inverse, last.undo);
    last.selectionAfter = after;
  } else {
    undo_.push_back({change, inverse, before, after});
  }
  sealed_ = false;
  lastRecordAt_ = now;
}

// Moves the newest step to the other stack and applies one of its two sides. Sealing keeps the
// next typed edit out of the step that is then on top of the undo stack. `step` is a local, so it
// stays valid if listeners alter the stacks.
void RichTextController::replay(std::vector<Step>& from, std::vector<Step>& to, bool undoing) {
  if (from.empty()) return;
  Step step = std::move(from.back());
  from.pop_back();
  // On the other stack before the change is applied: its listeners ask what can be undone next.
  to.push_back(step);
  sealed_ = true;
  apply(undoing ? step.undo : step.redo, undoing ? step.selectionBefore : step.selectionAfter,
        ChangeSource::history);
}

void RichTextController::undo() { replay(undo_, redo_, true); }
void RichTextController::redo() { replay(redo_, undo_, false); }

void RichTextController::clearHistory() {
  undo_.clear();
  redo_.clear();
  sealed_ = true;
}

// The empty change leaves document and history alone, so moving the cursor is not an undo step.
void RichTextController::setSelection(TextSelection selection) {
  apply(NoteDelta(), selection, ChangeSource::local);
}

void RichTextController::replaceText(size_t index, size_t length, std::string_view text,
                                     std::optional<TextSelection> after) {
  // Keeps the closing newline out of reach: with length 6, index 4 and length 10 the range shrinks
  // to the one position at 4.
  index = std::min(index, length_ > 0 ? length_ - 1 : 0);
  length = std::min(length, length_ - 1 - index);
  DeltaAttributes inherited;
  if (index > 0) {
    const DeltaOp* before = opAt(document_, index - 1);
    // A newline just before `index` means the text starts a line, so no inline style is taken over
    // from the line above.
    auto newline = newlineFrom(document_, index - 1);
    bool newlineBefore = newline && *newline == index - 1;
    if (before && !newlineBefore) inherited = inlineOnly(before->attributes());
    inherited.erase("a");  // typing after a link does not lengthen it
  }
  // The pending style counts only where the selection starts. It may hold `null` values, which
  // override an inherited key here and are then filtered out, because an insert has nothing to
  // remove.
  if (selection_.start() == index) {
    for (const auto& e : pendingStyle_.entries()) inherited.setRaw(e.key, e.rawValue);
  }
  DeltaAttributes style;
  for (const auto& e : inherited.entries()) {
    if (e.rawValue != "null") style.setRaw(e.key, e.rawValue);
  }
  NoteDelta change;
  pushDeltaOp(change, DeltaOp::retain(index));
  // A line format stays with its line. Lines that a newline opens go on with the list, quote or
  // code block, but not with a heading or a tick. The line keeps its place unless the newline
  // came at its start and pushed its text down.
  const DeltaAttributes lineStyle = lineAttributesAt(index);
  const DeltaAttributes opened = openedLineAttributes(lineStyle);
  const size_t rest = index + length;
  const size_t restEnd = lineEnd(rest);
  // True when text remains on the line behind a newline put at its start. Enter at 0 of the
  // heading "Title" gives a plain empty line above and leaves the heading on "Title"; Enter at 5
  // puts the heading on the inserted newline and clears it from the old one.
  const bool pushedDown = text.starts_with('\n') && index == lineStart(index) && restEnd > rest;
  bool first = !pushedDown;
  size_t from = 0;
  // Splits at newlines so that text gets the inline style and newlines get line attributes: "a\nb"
  // becomes "a", "\n" and "b". Text ending in a newline leaves an empty last piece, which is
  // skipped.
  while (from <= text.size()) {
    size_t newline = text.find('\n', from);
    std::string_view piece = text.substr(
        from, newline == std::string_view::npos ? std::string_view::npos : newline - from);
    if (!piece.empty()) pushDeltaOp(change, DeltaOp::text(std::string(piece), style));
    if (newline == std::string_view::npos) break;
    pushDeltaOp(change, DeltaOp::text("\n", first ? lineStyle : opened));
    first = false;
    from = newline + 1;
  }
  pushDeltaOp(change, DeltaOp::remove(length));
  // The line's own format went on the first newline: the text after it starts a new line.
  if (!pushedDown && text.find('\n') != std::string_view::npos) {
    // Read from the line holding `rest`, which is a different line from that of `index` when the
    // range spans several. Positions still refer to the document before the change.
    const DeltaAttributes restStyle = lineAttributesAt(rest);
    DeltaAttributes ending;
    for (const auto& e : restStyle.entries()) {
      if (e.key == "heading" || e.key == "checked") ending.setRaw(e.key, "null");
    }
    if (!ending.empty()) {
      pushDeltaOp(change, DeltaOp::retain(restEnd - rest));
      pushDeltaOp(change, DeltaOp::retain(1, ending));
    }
  }
  // Counted in UTF-16 units: "😀" typed at 3 puts the cursor at 5.
  size_t cursor = index + utf16Length(text);
  apply(change, after.value_or(TextSelection::collapsed(cursor)), ChangeSource::local);
}

void RichTextController::insertEmbed(size_t index, const OrderedJson& embed) {
  // At most the position of the closing newline, so the embed goes in before it. An embed takes
  // one position, hence the cursor at `index + 1`.
  index = std::min(index, length_ > 0 ? length_ - 1 : 0);
  NoteDelta change;
  pushDeltaOp(change, DeltaOp::retain(index));
  pushDeltaOp(change, DeltaOp::embed(embed));
  apply(change, TextSelection::collapsed(index + 1), ChangeSource::local);
}

void RichTextController::formatText(size_t index, size_t length,
                                    const DeltaAttributes& attributes) {
  DeltaAttributes inlineAttributes, lineAttributes;
  for (const auto& e : attributes.entries()) {
    (isLineAttribute(e.key) ? lineAttributes : inlineAttributes).setRaw(e.key, e.rawValue);
  }
  NoteDelta change;
  if (!inlineAttributes.empty() && length > 0) {
    // Newlines carry only line attributes: the inline ones skip them.
    size_t at = index;
    size_t end = std::min(index + length, length_);
    // Makes one piece for each stretch between newlines: for 2 .. 8 with a newline at 4 the pieces
    // are 2 .. 4 and 5 .. 8. Retains shift no positions, so pieces measured on the unchanged
    // document can be composed.
    while (at < end) {
      auto newline = newlineFrom(document_, at);
      size_t stop = newline ? std::min(*newline, end) : end;
      if (stop > at) {
        NoteDelta piece;
        pushDeltaOp(piece, DeltaOp::retain(at));
        pushDeltaOp(piece, DeltaOp::retain(stop - at, inlineAttributes));
        change = composeDeltas(change, piece);
      }
      at = stop + 1;
    }
  }
  if (!lineAttributes.empty()) {
    // Steps from newline to newline and runs at least once, so a length of 0 still formats its
    // line. In "ab\ncd\n" the range 1 .. 4 reaches the newlines at 2 and 5.
    size_t at = lineEnd(index);
    size_t last = lineEnd(index + length);
    while (true) {
      NoteDelta piece;
      pushDeltaOp(piece, DeltaOp::retain(at));
      pushDeltaOp(piece, DeltaOp::retain(1, lineAttributes));
      change = composeDeltas(change, piece);
      if (at >= last) break;
      auto next = newlineFrom(document_, at + 1);
      if (!next) break;
      at = *next;
    }
  }
  if (!inlineAttributes.empty() && length == 0) {
    // `null` values are kept, so that the next typed text can switch off a style it would inherit.
    for (const auto& e : inlineAttributes.entries()) pendingStyle_.setRaw(e.key, e.rawValue);
    if (change.empty()) {
      RichTextChange event;
      event.formatChanged = true;
      changeSignal_.emit(event);
      notifyListeners();
      return;
    }
  }
  // Held across `apply`, which can drop the pending style, so that at a bare cursor the inline
  // attributes still wait for the next text.
  DeltaAttributes pending = pendingStyle_;
  apply(change, selection_, ChangeSource::local);
  if (length == 0) pendingStyle_ = pending;
}

void RichTextController::formatSelection(const DeltaAttributes& attributes) {
  formatText(selection_.start(), selection_.end() - selection_.start(), attributes);
}

DeltaAttributes RichTextController::styleAt(TextSelection selection) const {
  DeltaAttributes style;
  size_t start = selection.start(), end = selection.end();
  if (start == end) {
    if (start > 0) {
      auto newline = newlineFrom(document_, start - 1);
      // At the start of a line the character before is the newline of the line above, so the one
      // at the cursor is looked at instead.
      bool atLineStart = newline && *newline == start - 1;
      const DeltaOp* op = opAt(document_, atLineStart ? start : start - 1);
      if (op && !(op->kind() == DeltaOpKind::insertText && op->text() == "\n"))
        style = inlineOnly(op->attributes());
    } else if (const DeltaOp* op = opAt(document_, 0)) {
      style = inlineOnly(op->attributes());
    }
  } else {
    bool first = true;
    eachOp(document_, [&](size_t position, size_t length, const DeltaOp& op) {
      if (position >= end) return false;
      if (position + length <= start) return true;
      // An operation that is only a newline carries no inline style and would otherwise empty the
      // intersection.
      if (op.kind() == DeltaOpKind::insertText && op.text() == "\n") return true;
      DeltaAttributes attrs = inlineOnly(op.attributes());
      // The first operation seeds the result and later ones only narrow it: bold and italic
      // followed by bold alone leaves bold.
      style = first ? attrs : intersect(style, attrs);
      first = false;
      return true;
    });
  }
  // Line attributes: those every touched line shares.
  DeltaAttributes lines = lineAttributesAt(start);
  size_t at = lineEnd(start);
  size_t last = lineEnd(end);
  while (at < last) {
    // `at` is itself a newline, so the search must start one further on or it would find the same
    // one again.
    auto next = newlineFrom(document_, at + 1);
    if (!next) break;
    at = *next;
    lines = intersect(lines, lineAttributesAt(at));
  }
  for (const auto& e : lines.entries()) style.setRaw(e.key, e.rawValue);
  for (const auto& e : pendingStyle_.entries()) {
    if (e.rawValue == "null")
      style.erase(e.key);
    else
      style.setRaw(e.key, e.rawValue);
  }
  return style;
}

// Looks up the operation that holds the line's newline and keeps only its line keys.
DeltaAttributes RichTextController::lineAttributesAt(size_t index) const {
  const DeltaOp* op = opAt(document_, lineEnd(index));
  DeltaAttributes out;
  if (!op) return out;
  for (const auto& e : op->attributes().entries()) {
    if (isLineAttribute(e.key)) out.setRaw(e.key, e.rawValue);
  }
  return out;
}

// An index already on a newline is its own line end. Where no newline follows, the last position
// stands in, or 0 for an empty document.
size_t RichTextController::lineEnd(size_t index) const {
  auto newline = newlineFrom(document_, index);
  return newline ? *newline : (length_ > 0 ? length_ - 1 : 0);
}

// Scans from the document's start and remembers the place after each newline before `index`. In
// "ab\ncd\n" index 4 gives 3, while index 2, on the newline itself, gives 0.
size_t RichTextController::lineStart(size_t index) const {
  size_t start = 0;
  eachOp(document_, [&](size_t position, size_t, const DeltaOp& op) {
    if (position >= index) return false;
    if (op.kind() != DeltaOpKind::insertText) return true;
    const std::string& text = op.text();
    size_t at = 0, unit = position;
    while (at < text.size() && unit < index) {
      bool newline = text[at] == '\n';
      unit += nextCodePoint(text, at) >= 0x10000 ? 2 : 1;
      if (newline) start = unit;
    }
    return true;
  });
  return start;
}

// Finds the operation holding `index`, then widens over neighbours with the same raw value of
// `key`, whatever their other attributes. With operations of 4, 4 and 4 units, the last two
// sharing a link, index 9 gives 4 .. 12.
std::pair<size_t, size_t> RichTextController::attributeRunAt(size_t index,
                                                             std::string_view key) const {
  const std::vector<DeltaOp>& ops = document_.ops();
  std::vector<size_t> starts;
  starts.reserve(ops.size());
  size_t position = 0;
  // The operation count stands for "not found", which an index past the end keeps.
  size_t found = ops.size();
  for (size_t i = 0; i < ops.size(); ++i) {
    starts.push_back(position);
    if (found == ops.size() && index >= position && index < position + ops[i].length()) found = i;
    position += ops[i].length();
  }
  if (found == ops.size()) return {index, index};
  const std::string* value = ops[found].attributes().raw(key);
  if (!value) return {index, index};
  auto same = [&](size_t i) {
    const std::string* other = ops[i].attributes().raw(key);
    return other && *other == *value;
  };
  size_t first = found;
  while (first > 0 && same(first - 1)) --first;
  size_t last = found;
  while (last + 1 < ops.size() && same(last + 1)) ++last;
  return {starts[first], starts[last] + ops[last].length()};
}

}  // namespace quorvel
