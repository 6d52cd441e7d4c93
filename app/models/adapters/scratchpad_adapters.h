#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/scratchpad.h"

namespace quorvel {

class ScratchpadBlockTypeAdapter
    : public EnumByteAdapter<ScratchpadBlockType, 11, kScratchpadBlockTypeCount> {};

class ScratchpadPointAdapter : public vurn::TypeAdapter<ScratchpadPoint> {
 public:
  int typeId() const override { return 12; }
  std::shared_ptr<ScratchpadPoint> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ScratchpadPoint& point) const override;
};

class ScratchpadStrokeAdapter : public vurn::TypeAdapter<ScratchpadStroke> {
 public:
  int typeId() const override { return 13; }
  std::shared_ptr<ScratchpadStroke> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ScratchpadStroke& stroke) const override;
};

class ScratchpadBlockAdapter : public vurn::TypeAdapter<ScratchpadBlock> {
 public:
  int typeId() const override { return 14; }
  std::shared_ptr<ScratchpadBlock> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ScratchpadBlock& block) const override;
};

class ScratchpadPageAdapter : public vurn::TypeAdapter<ScratchpadPage> {
 public:
  int typeId() const override { return 15; }
  std::shared_ptr<ScratchpadPage> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ScratchpadPage& page) const override;
};

}  // namespace quorvel
