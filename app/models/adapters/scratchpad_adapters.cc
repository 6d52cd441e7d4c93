#include "app/models/adapters/scratchpad_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using S = ScratchpadStroke;
using B = ScratchpadBlock;
using P = ScratchpadPage;

const auto& pointTable() {
  static const auto table =
      recordTable<ScratchpadPoint>("ScratchpadPoint", field::required(0, &ScratchpadPoint::x),
                                   field::required(1, &ScratchpadPoint::y));
  return table;
}

const auto& strokeTable() {
  static const auto table = recordTable<S>(
      "ScratchpadStroke", field::required(0, &S::id), field::required(1, &S::colorValue),
      field::required(2, &S::width), field::required(3, &S::points));
  return table;
}

const auto& blockTable() {
  static const auto table =
      recordTable<B>("ScratchpadBlock", field::required(0, &B::id), field::required(1, &B::type),
                     field::required(2, &B::createdAt), field::required(3, &B::updatedAt),
                     field::required(4, &B::text), field::required(5, &B::strokes),
                     field::required(6, &B::filePath), field::required(7, &B::fileName),
                     field::required(8, &B::mimeType), field::required(9, &B::fileSize),
                     field::orDefault(10, &B::storagePath, std::string()),
                     field::nullable(11, &B::fileHash), field::nullable(12, &B::deletedAt));
  return table;
}

const auto& pageTable() {
  static const auto table =
      recordTable<P>("ScratchpadPage", field::required(0, &P::id), field::required(1, &P::name),
                     field::required(2, &P::createdAt), field::required(3, &P::updatedAt),
                     field::required(4, &P::blocks), field::nullable(5, &P::deletedAt),
                     field::orDefault(6, &P::version, int64_t{1}), field::nullable(7, &P::syncedAt),
                     field::nullable(8, &P::projectId));
  return table;
}

}  // namespace

std::shared_ptr<ScratchpadPoint> ScratchpadPointAdapter::read(vurn::BinaryReader& reader) const {
  return pointTable().read(reader);
}
void ScratchpadPointAdapter::write(vurn::BinaryWriter& writer, const ScratchpadPoint& p) const {
  pointTable().write(writer, p);
}

std::shared_ptr<ScratchpadStroke> ScratchpadStrokeAdapter::read(vurn::BinaryReader& reader) const {
  return strokeTable().read(reader);
}
void ScratchpadStrokeAdapter::write(vurn::BinaryWriter& writer, const ScratchpadStroke& s) const {
  strokeTable().write(writer, s);
}

std::shared_ptr<ScratchpadBlock> ScratchpadBlockAdapter::read(vurn::BinaryReader& reader) const {
  return blockTable().read(reader);
}
void ScratchpadBlockAdapter::write(vurn::BinaryWriter& writer, const ScratchpadBlock& b) const {
  blockTable().write(writer, b);
}

std::shared_ptr<ScratchpadPage> ScratchpadPageAdapter::read(vurn::BinaryReader& reader) const {
  return pageTable().read(reader);
}
void ScratchpadPageAdapter::write(vurn::BinaryWriter& writer, const ScratchpadPage& p) const {
  pageTable().write(writer, p);
}

}  // namespace quorvel
