/*
 * Ties the scratchpad types to the type ids 11 to 15. Pages hold blocks and blocks hold strokes,
 * each with its own adapter and field table.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/scratchpad.h"

namespace quorvel {

class ScratchpadBlockTypeAdapter
    : public EnumByteAdapter<ScratchpadBlockType, 11, kScratchpadBlockTypeCount> {};

// Strokes are now written with their points packed as numbers, but older stores hold point
// records, so this adapter is still needed to read them.
const RecordLayout<ScratchpadPoint>& scratchpadPointLayout();
class ScratchpadPointAdapter
    : public RecordLayoutAdapter<ScratchpadPoint, 12, scratchpadPointLayout> {};

const RecordLayout<ScratchpadStroke>& scratchpadStrokeLayout();
class ScratchpadStrokeAdapter
    : public RecordLayoutAdapter<ScratchpadStroke, 13, scratchpadStrokeLayout> {};

const RecordLayout<ScratchpadBlock>& scratchpadBlockLayout();
class ScratchpadBlockAdapter
    : public RecordLayoutAdapter<ScratchpadBlock, 14, scratchpadBlockLayout> {};

const RecordLayout<ScratchpadPage>& scratchpadPageLayout();
class ScratchpadPageAdapter : public RecordLayoutAdapter<ScratchpadPage, 15, scratchpadPageLayout> {
};

}  // namespace quorvel
