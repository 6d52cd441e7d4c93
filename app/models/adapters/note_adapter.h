#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/note.h"

namespace quorvel {

class NoteAdapter : public vurn::TypeAdapter<Note> {
 public:
  int typeId() const override { return 8; }
  std::shared_ptr<Note> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const Note& note) const override;
};

}  // namespace quorvel
