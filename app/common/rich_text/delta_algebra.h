#pragma once

#include <cstddef>

#include "app/common/note_body/note_delta.h"

namespace quorvel {

// Change sets over note bodies. Positions count UTF-16 units, an embed counts 1. A document is a
// delta of inserts only; a change is retains, removes and inserts against a document. Attribute
// values `null` in a change remove the key. Attributes and embeds this build does not know pass
// through every operation untouched.

// Appends `op` to `delta`, joining it with the last operation where both mean the same thing
// together (two removes, two retains or two texts with equal attributes); an insert placed right
// after a remove goes before it. Operations of length 0 are dropped.
void pushDeltaOp(NoteDelta& delta, DeltaOp op);

// The same operations joined as `pushDeltaOp` joins them, trailing plain retains dropped.
NoteDelta normalizedDelta(const NoteDelta& delta);

// `a` followed by `b`: applying the result equals applying `a`, then `b`. With a document as
// `a`, the result is the changed document. Operations `b` does not touch keep their JSON text.
NoteDelta composeDeltas(const NoteDelta& a, const NoteDelta& b);

// Applies `change` to the document `doc` in place and answers its inverse. Only the operations
// the change reaches are rebuilt, so a keystroke in a long body costs little.
NoteDelta applyChange(NoteDelta& doc, const NoteDelta& change);

// The change that undoes `change` on the document `base` it was made against.
NoteDelta invertDelta(const NoteDelta& change, const NoteDelta& base);

// A change that turns document `a` into document `b` (`composeDeltas(a, diff) == b`): the
// common start and end are retained, with attribute changes where they differ, the middle is
// replaced. Never splits a surrogate pair.
NoteDelta diffDocuments(const NoteDelta& a, const NoteDelta& b);

// Where `position` of the document before `change` lies after it. Text inserted before it moves
// it right; text inserted exactly at it moves it only when `force`; removed text before it moves
// it left, and a position inside a removed run goes to the run's start.
size_t transformPosition(const NoteDelta& change, size_t position, bool force = false);

// The same content and attributes, however it is cut into operations.
bool sameDocument(const NoteDelta& a, const NoteDelta& b);

}  // namespace quorvel
