/*
 * Does the arithmetic on deltas: combining, inverting, comparing and applying them, with lengths
 * counted in UTF-16 units and an embed counting as one. Two-sided operations walk their inputs
 * with OpCursor, which cuts operations to a common length, and results are built through
 * pushDeltaOp, which merges neighbours and fixes the order of inserts and removes. chop then drops
 * a plain retain at the end, since what a change does not mention stays as it is. applyChange
 * combines these pieces: it inverts and composes on a small window of the document and splices the
 * result back in.
 */
#include "app/common/rich_text/delta_algebra.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

// Serves as the length of what lies past the end, as the request for the whole rest of an
// operation, and as the index no cached length belongs to.
constexpr size_t kEndless = std::numeric_limits<size_t>::max();

// The byte offset reached after `units` UTF-16 units from `from`. A cut through a surrogate pair
// takes the whole character: callers only cut between characters.
size_t advanceUnits(std::string_view text, size_t from, size_t units) {
  // Text is UTF-8 but positions are UTF-16, so the bytes have to be walked. An ASCII byte is one
  // unit; a code point from 0x10000 up is two. Three units into "a", U+1F600, "b" is byte 5: one
  // byte and then four.
  size_t at = from;
  size_t counted = 0;
  while (counted < units && at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      ++counted;
      continue;
    }
    counted += nextCodePoint(text, at) >= 0x10000 ? 2 : 1;
  }
  return at;
}

// Walks the operations of a delta, handing out whole operations or pieces of them. Past the end
// it hands out endless plain retains.
class OpCursor {
 public:
  // Keeps a reference, so the operations must outlive the cursor and stay unchanged while it is in
  // use.
  explicit OpCursor(const std::vector<DeltaOp>& ops) : ops_(ops) {}

  bool hasNext() const { return index_ < ops_.size(); }
  DeltaOpKind peekKind() const { return hasNext() ? ops_[index_].kind() : DeltaOpKind::retain; }
  size_t peekLength() const {
    if (!hasNext()) return kEndless;
    return length(ops_[index_]) - offset_;
  }

  // Hands out at most `units`, and less when the current operation ends sooner, so callers either
  // loop or ask for no more than peekLength. From the text "hello", next(2) gives "he" and leaves
  // offset_ at 2; a plain next() then gives "llo" and moves on to the next operation.
  DeltaOp next(size_t units = kEndless) {
    if (!hasNext()) return DeltaOp::retain(units == kEndless ? 0 : units);
    const DeltaOp& op = ops_[index_];
    size_t total = length(op);
    size_t remaining = total - offset_;
    if (offset_ == 0 && units >= remaining) {
      ++index_;
      return op;  // whole: keeps the text it was read from
    }
    size_t take = std::min(units, remaining);
    DeltaOp piece = pieceOf(op, take);
    offset_ += take;
    if (offset_ >= total) {
      ++index_;
      offset_ = 0;
      byte_ = 0;
    }
    return piece;
  }

 private:
  // Valid for the current operation only. The total is kept by index, so it is not counted again
  // for every piece cut from a long text, and moving index_ on makes the old value stale by
  // itself.
  size_t length(const DeltaOp& op) const {
    if (cachedFor_ != index_) {
      cachedFor_ = index_;
      cachedLength_ = op.length();
    }
    return cachedLength_;
  }

  DeltaOp pieceOf(const DeltaOp& op, size_t take) {
    switch (op.kind()) {
      case DeltaOpKind::insertText: {
        // byte_ remembers where the last piece ended, so the text is not walked again from its
        // start for each piece.
        size_t end = advanceUnits(op.text(), byte_, take);
        DeltaOp piece = DeltaOp::text(op.text().substr(byte_, end - byte_), op.attributes());
        byte_ = end;
        return piece;
      }
      case DeltaOpKind::retain:
        return DeltaOp::retain(take, op.attributes());
      case DeltaOpKind::remove:
        return DeltaOp::remove(take);
      case DeltaOpKind::insertEmbed:
        break;
    }
    return op;  // an embed has length 1 and is never cut
  }

  const std::vector<DeltaOp>& ops_;
  size_t index_ = 0;
  size_t offset_ = 0;  // units of the current operation already handed out
  size_t byte_ = 0;    // the same, in bytes of its text
  mutable size_t cachedFor_ = kEndless;
  mutable size_t cachedLength_ = 0;
};

bool isNull(const std::string& raw) { return raw == "null"; }

// `a` then `b`; with `keepNull` (composing two changes) removals stay as `null`.
DeltaAttributes composeAttributes(const DeltaAttributes& a, const DeltaAttributes& b,
                                  bool keepNull) {
  // A null in `b` removes the key. With `a` {b: true} and `b` {b: null} the result is empty for
  // inserted content, but stays {b: null} with `keepNull`, because the removal still has to reach
  // the document below.
  DeltaAttributes out = a;
  for (const auto& e : b.entries()) out.setRaw(e.key, e.rawValue);
  if (!keepNull) {
    for (const auto& e : b.entries()) {
      if (isNull(e.rawValue)) out.erase(e.key);
    }
  }
  return out;
}

// What turns attributes `a` into `b`.
DeltaAttributes attributeDiff(const DeltaAttributes& a, const DeltaAttributes& b) {
  // Values are compared as raw JSON text. From {b: true, i: true} to {i: true} this gives {b:
  // null}; equal attributes give an empty set, which makes a plain retain.
  DeltaAttributes out;
  for (const auto& e : b.entries()) {
    const std::string* old = a.raw(e.key);
    if (!old || *old != e.rawValue) out.setRaw(e.key, e.rawValue);
  }
  for (const auto& e : a.entries()) {
    if (!b.has(e.key)) out.setRaw(e.key, "null");
  }
  return out;
}

// What undoes the attribute change `change` on `base`.
DeltaAttributes invertAttributes(const DeltaAttributes& change, const DeltaAttributes& base) {
  // Looks only at the keys the change names. A key with another old value gets that value back, a
  // key the base lacked is set to null, and a key whose value did not change is left out.
  DeltaAttributes out;
  for (const auto& e : change.entries()) {
    const std::string* old = base.raw(e.key);
    if (old) {
      if (*old != e.rawValue) out.setRaw(e.key, *old);
    } else if (!isNull(e.rawValue)) {
      out.setRaw(e.key, "null");
    }
  }
  return out;
}

// Removes carry nothing that could differ, so they join freely; retains and texts need equal
// attributes. Embeds stay separate operations.
bool joinable(const DeltaOp& last, const DeltaOp& op) {
  if (last.kind() != op.kind()) return false;
  switch (op.kind()) {
    case DeltaOpKind::remove:
      return true;
    case DeltaOpKind::retain:
    case DeltaOpKind::insertText:
      return last.attributes() == op.attributes();
    case DeltaOpKind::insertEmbed:
      return false;
  }
  return false;
}

// Expects a pair that joinable accepted: the attributes are taken from `last` alone, and the
// default case can then only be text.
DeltaOp joined(const DeltaOp& last, const DeltaOp& op) {
  switch (op.kind()) {
    case DeltaOpKind::remove:
      return DeltaOp::remove(last.count() + op.count());
    case DeltaOpKind::retain:
      return DeltaOp::retain(last.count() + op.count(), last.attributes());
    default:
      return DeltaOp::text(last.text() + op.text(), last.attributes());
  }
}

// One pop is enough after pushDeltaOp, which has already merged neighbouring plain retains.
void chop(NoteDelta& delta) {
  auto& ops = delta.ops();
  if (!ops.empty() && ops.back().kind() == DeltaOpKind::retain && ops.back().attributes().empty())
    delta.mutableOps().pop_back();
}

// One position of a flattened document: a UTF-16 unit, or an embed.
struct Flat {
  // Both members have the same length. The pointers lead into the flattened document, which must
  // outlive this and stay unchanged.
  std::u16string units;
  std::vector<const std::string*> embeds;  // per unit: the embed's JSON, or null for text
};

Flat flatten(const NoteDelta& doc) {
  Flat flat;
  for (const DeltaOp& op : doc.ops()) {
    if (op.kind() == DeltaOpKind::insertText) {
      std::u16string units = toUtf16(op.text());
      flat.units += units;
      flat.embeds.insert(flat.embeds.end(), units.size(), nullptr);
    } else if (op.kind() == DeltaOpKind::insertEmbed) {
      // The object replacement character fills the embed's single position, which keeps the
      // indices in step with the operation lengths.
      flat.units.push_back(u'\uFFFC');
      flat.embeds.push_back(&op.embedJson());
    }
  }
  return flat;
}

// Attributes are left out on purpose of the result: equal text with other formatting counts as the
// same position, and retainWithAttributeChanges records the difference. The pointer test keeps a
// literal U+FFFC in a text apart from an embed.
bool samePosition(const Flat& a, size_t i, const Flat& b, size_t j) {
  if (a.units[i] != b.units[j]) return false;
  const std::string* x = a.embeds[i];
  const std::string* y = b.embeds[j];
  if (!x || !y) return x == y;
  return *x == *y;
}

bool isLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Retains `length` units of both cursors, with the attribute changes from `a`'s to `b`'s.
void retainWithAttributeChanges(NoteDelta& out, OpCursor& a, OpCursor& b, size_t length) {
  while (length > 0) {
    // Steps to the nearest operation boundary on either side, so one pair of attribute sets holds
    // for the whole step. Plain "ab" against "a" and a bold "b" gives a plain retain of 1 and a
    // retain of 1 with the bold attribute.
    size_t step = std::min({length, a.peekLength(), b.peekLength()});
    DeltaOp x = a.next(step);
    DeltaOp y = b.next(step);
    pushDeltaOp(out, DeltaOp::retain(step, attributeDiff(x.attributes(), y.attributes())));
    length -= step;
  }
}

}  // namespace

void pushDeltaOp(NoteDelta& delta, DeltaOp op) {
  // Empty operations vanish here, so callers may push a retain or remove of 0 without a check.
  if (op.length() == 0 && op.kind() != DeltaOpKind::insertEmbed) return;
  auto& ops = delta.mutableOps();
  if (!ops.empty()) {
    DeltaOp& last = ops.back();
    if (op.isInsert() && last.kind() == DeltaOpKind::remove) {
      // Inserts go before removes at the same place, so equal changes read the same.
      DeltaOp removed = std::move(last);
      // `last` refers to the element taken off here, which is why its content was moved out first.
      // The insert can then join the one before the remove: insert "a", remove 2, followed by
      // insert "b" becomes insert "ab", remove 2.
      ops.pop_back();
      pushDeltaOp(delta, std::move(op));
      delta.mutableOps().push_back(std::move(removed));
      return;
    }
    if (joinable(last, op)) {
      last = joined(last, op);
      return;
    }
  }
  ops.push_back(std::move(op));
}

NoteDelta normalizedDelta(const NoteDelta& delta) {
  NoteDelta out;
  for (const DeltaOp& op : delta.ops()) pushDeltaOp(out, op);
  chop(out);
  return out;
}

// Walks both changes over the document between them, the one `a` produces and `b` starts from.
// With `a` inserting "abc" and `b` retaining 1 and removing 1, "a" passes, "b" vanishes, and "c"
// meets the endless retain past the end of `b`, which leaves insert "ac".
NoteDelta composeDeltas(const NoteDelta& a, const NoteDelta& b) {
  OpCursor x(a.ops());
  OpCursor y(b.ops());
  NoteDelta out;
  out.mutableOps().reserve(a.ops().size() + b.ops().size());
  while (x.hasNext() || y.hasNext()) {
    // What `b` inserts is not in the result of `a`, so it uses up nothing there.
    if (y.peekKind() == DeltaOpKind::insertText || y.peekKind() == DeltaOpKind::insertEmbed) {
      pushDeltaOp(out, y.next());
      continue;
    }
    // What `a` removed is invisible to `b`, so the remove passes without moving `b` on. After
    // this, the first side is a retain or an insert and the second a retain or a remove.
    if (x.peekKind() == DeltaOpKind::remove) {
      pushDeltaOp(out, x.next());
      continue;
    }
    size_t length = std::min(x.peekLength(), y.peekLength());
    if (length == kEndless) break;
    DeltaOp first = x.next(length);
    DeltaOp second = y.next(length);
    if (second.kind() == DeltaOpKind::retain) {
      if (second.attributes().empty()) {
        // Untouched: the operation stays as it is (and keeps its JSON text).
        if (first.kind() == DeltaOpKind::retain || first.isInsert()) pushDeltaOp(out, first);
        continue;
      }
      // On a retain the result is still a change, so nulls must survive; on an insert they are
      // settled at once.
      bool firstIsRetain = first.kind() == DeltaOpKind::retain;
      DeltaAttributes attributes =
          composeAttributes(first.attributes(), second.attributes(), firstIsRetain);
      if (firstIsRetain) {
        pushDeltaOp(out, DeltaOp::retain(length, std::move(attributes)));
      } else if (first.kind() == DeltaOpKind::insertEmbed) {
        // Copying the embed and replacing just its attributes keeps its content.
        DeltaOp changed = first;
        changed.mutableAttributes() = std::move(attributes);
        pushDeltaOp(out, std::move(changed));
      } else {
        pushDeltaOp(out, DeltaOp::text(first.text(), std::move(attributes)));
      }
    } else if (second.kind() == DeltaOpKind::remove && first.kind() == DeltaOpKind::retain) {
      pushDeltaOp(out, std::move(second));
    }
    // An insert of `a` removed by `b` leaves nothing.
  }
  chop(out);
  return out;
}

// `base` is the document before `change`: removed content and old attributes exist only there. For
// "abc" with retain 1, insert "X", remove 1, the inverse is retain 1, insert "b", remove 1, which
// turns "aXc" back into "abc".
NoteDelta invertDelta(const NoteDelta& change, const NoteDelta& base) {
  NoteDelta out;
  OpCursor baseCursor(base.ops());
  for (const DeltaOp& op : change.ops()) {
    if (op.isInsert()) {
      // The base cursor stays put, since inserted content has no place in the base.
      pushDeltaOp(out, DeltaOp::remove(op.length()));
      continue;
    }
    size_t length = op.length();
    if (op.kind() == DeltaOpKind::retain && op.attributes().empty()) {
      pushDeltaOp(out, DeltaOp::retain(length));
      while (length > 0 && baseCursor.hasNext()) length -= baseCursor.next(length).length();
      continue;
    }
    // One operation of the change can span several in the base, each with its own content and
    // attributes, so the inverse is built piece by piece.
    while (length > 0 && baseCursor.hasNext()) {
      DeltaOp before = baseCursor.next(length);
      size_t step = before.length();
      if (op.kind() == DeltaOpKind::remove) {
        pushDeltaOp(out, std::move(before));
      } else {
        pushDeltaOp(out,
                    DeltaOp::retain(step, invertAttributes(op.attributes(), before.attributes())));
      }
      length -= step;
    }
  }
  chop(out);
  return out;
}

// Finds one changed stretch between a common start and a common end. From "abcd" to "abXd" the
// prefix is 2 and the suffix 1, which gives retain 2, insert "X", remove 1; the plain retain for
// "d" is chopped.
NoteDelta diffDocuments(const NoteDelta& a, const NoteDelta& b) {
  Flat x = flatten(a);
  Flat y = flatten(b);
  size_t shorter = std::min(x.units.size(), y.units.size());
  size_t prefix = 0;
  while (prefix < shorter && samePosition(x, prefix, y, prefix)) ++prefix;
  // Two characters can share their first surrogate, as U+1F600 and U+1F601 do; stepping back keeps
  // the cut from falling inside the pair.
  if (prefix > 0 && prefix < shorter && isLead(x.units[prefix - 1])) --prefix;
  size_t suffix = 0;
  // The bound keeps the suffix off the prefix: from "aa" to "aaa" the prefix takes both units, the
  // suffix is 0 and one "a" is inserted.
  while (suffix < shorter - prefix &&
         samePosition(x, x.units.size() - 1 - suffix, y, y.units.size() - 1 - suffix))
    ++suffix;
  // The same for a shared second surrogate: the suffix must not begin in the middle of a pair.
  if (suffix > 0 && isTrail(x.units[x.units.size() - suffix])) --suffix;

  NoteDelta out;
  OpCursor ca(a.ops());
  OpCursor cb(b.ops());
  retainWithAttributeChanges(out, ca, cb, prefix);
  size_t removed = x.units.size() - prefix - suffix;
  size_t inserted = y.units.size() - prefix - suffix;
  while (inserted > 0) {
    DeltaOp op = cb.next(inserted);
    inserted -= op.length();
    pushDeltaOp(out, std::move(op));
  }
  pushDeltaOp(out, DeltaOp::remove(removed));
  while (removed > 0) removed -= ca.next(removed).length();
  // Both cursors now stand at the start of the common end, `cb` past the inserted part and `ca`
  // past the removed one.
  retainWithAttributeChanges(out, ca, cb, suffix);
  chop(out);
  return out;
}

NoteDelta applyChange(NoteDelta& doc, const NoteDelta& change) {
  const auto& changeOps = change.ops();
  size_t lead = 0;  // untouched positions at the start
  size_t first = 0;
  if (!changeOps.empty() && changeOps[0].kind() == DeltaOpKind::retain &&
      changeOps[0].attributes().empty()) {
    lead = changeOps[0].count();
    first = 1;
  }
  size_t span = 0;  // positions of the document the rest of the change reaches
  for (size_t i = first; i < changeOps.size(); ++i) {
    if (!changeOps[i].isInsert()) span += changeOps[i].length();
  }
  // The operations holding lead .. lead + span, with one more on each side to join with.
  const auto& ops = doc.ops();
  // With operations of length 3, 4, 5 and 6, lead 8 and span 2, the search stops at the third,
  // steps back to the second (position 3), and the end loops take in the fourth. The window's
  // change then starts with a retain of 8 - 3 = 5.
  size_t begin = 0, position = 0;
  while (begin < ops.size()) {
    size_t length = ops[begin].length();
    if (position + length >= lead) break;
    position += length;
    ++begin;
  }
  if (begin > 0) {
    --begin;
    position -= ops[begin].length();
  }
  size_t end = begin, reach = position;
  while (end < ops.size() && reach <= lead + span) reach += ops[end++].length();
  if (end < ops.size()) reach += ops[end++].length();

  NoteDelta window(std::vector<DeltaOp>(ops.begin() + static_cast<std::ptrdiff_t>(begin),
                                        ops.begin() + static_cast<std::ptrdiff_t>(end)));
  NoteDelta local;
  pushDeltaOp(local, DeltaOp::retain(lead - position));
  for (size_t i = first; i < changeOps.size(); ++i) pushDeltaOp(local, changeOps[i]);
  // The inverse is worked out from the window's old content and shifted by `position`, so it
  // applies to the whole document.
  NoteDelta inverse;
  pushDeltaOp(inverse, DeltaOp::retain(position));
  NoteDelta windowInverse = invertDelta(local, window);
  for (const DeltaOp& op : windowInverse.ops()) pushDeltaOp(inverse, op);
  chop(inverse);
  NoteDelta replaced = composeDeltas(window, local);
  auto& target = doc.mutableOps();
  // Iterators are made anew from `begin` after the erase, which invalidates earlier ones.
  target.erase(target.begin() + static_cast<std::ptrdiff_t>(begin),
               target.begin() + static_cast<std::ptrdiff_t>(end));
  auto& fresh = replaced.mutableOps();
  target.insert(target.begin() + static_cast<std::ptrdiff_t>(begin),
                std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  return inverse;
}

size_t transformPosition(const NoteDelta& change, size_t position, bool force) {
  size_t consumed = 0;  // positions of the old document passed
  size_t result = position;
  // Outside the loop: gcc 12's address checker at -O1 reports this loop's own variable as used
  // after its scope once the loop has ended.
  size_t length = 0;
  for (const DeltaOp& op : change.ops()) {
    // Also keeps `position - consumed` below from wrapping around.
    if (consumed > position) break;
    length = op.length();
    switch (op.kind()) {
      case DeltaOpKind::insertText:
      case DeltaOpKind::insertEmbed:
        // An insert exactly at the position moves it only with `force`.
        if (consumed < position || force) result += length;
        break;
      case DeltaOpKind::remove:
        // Only the removed part before the position counts. For position 5 with retain 3 and
        // remove 4 that is min(4, 2) = 2, so the result is 3, where the removed stretch began.
        result -= std::min(length, position - consumed);
        consumed += length;
        break;
      case DeltaOpKind::retain:
        consumed += length;
        break;
    }
  }
  return result;
}

// Normalizing first makes the way text is split irrelevant: "a" and "b" with equal attributes
// match a single "ab".
bool sameDocument(const NoteDelta& a, const NoteDelta& b) {
  NoteDelta x = normalizedDelta(a);
  NoteDelta y = normalizedDelta(b);
  return x.ops() == y.ops();
}

}  // namespace quorvel
