/*
 * Gives notes an adapter with type id 8 over their layout.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/note.h"

namespace quorvel {

const RecordLayout<Note>& noteLayout();
class NoteAdapter : public RecordLayoutAdapter<Note, 8, noteLayout> {};

}  // namespace quorvel
