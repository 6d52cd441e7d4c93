#include "app/models/adapters/scratchpad_adapters.h"

namespace quorvel {

std::shared_ptr<ScratchpadPoint> ScratchpadPointAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ScratchpadPoint");
  return std::make_shared<ScratchpadPoint>(
      ScratchpadPoint{f.required<double>(0), f.required<double>(1)});
}

void ScratchpadPointAdapter::write(vurn::BinaryWriter& writer, const ScratchpadPoint& p) const {
  RecordWriter w(writer, 2);
  w.field(0, p.x);
  w.field(1, p.y);
}

std::shared_ptr<ScratchpadStroke> ScratchpadStrokeAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ScratchpadStroke");
  auto stroke = std::make_shared<ScratchpadStroke>();
  stroke->id = f.required<std::string>(0);
  stroke->colorValue = f.required<int64_t>(1);
  stroke->width = f.required<double>(2);
  stroke->points = f.required<std::vector<ScratchpadPoint>>(3);
  return stroke;
}

void ScratchpadStrokeAdapter::write(vurn::BinaryWriter& writer, const ScratchpadStroke& s) const {
  RecordWriter w(writer, 4);
  w.field(0, s.id);
  w.field(1, s.colorValue);
  w.field(2, s.width);
  w.field(3, s.points);
}

std::shared_ptr<ScratchpadBlock> ScratchpadBlockAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ScratchpadBlock");
  auto block = std::make_shared<ScratchpadBlock>();
  block->id = f.required<std::string>(0);
  block->type = f.required<ScratchpadBlockType>(1);
  block->createdAt = f.required<DateTime>(2);
  block->updatedAt = f.required<DateTime>(3);
  block->text = f.required<std::string>(4);
  block->strokes = f.required<std::vector<ScratchpadStroke>>(5);
  block->filePath = f.required<std::string>(6);
  block->fileName = f.required<std::string>(7);
  block->mimeType = f.required<std::string>(8);
  block->fileSize = f.required<int64_t>(9);
  block->storagePath = f.orDefault<std::string>(10, "");
  block->fileHash = f.nullable<std::string>(11);
  block->deletedAt = f.nullable<DateTime>(12);
  return block;
}

void ScratchpadBlockAdapter::write(vurn::BinaryWriter& writer, const ScratchpadBlock& b) const {
  RecordWriter w(writer, 13);
  w.field(0, b.id);
  w.field(1, b.type);
  w.field(2, b.createdAt);
  w.field(3, b.updatedAt);
  w.field(4, b.text);
  w.field(5, b.strokes);
  w.field(6, b.filePath);
  w.field(7, b.fileName);
  w.field(8, b.mimeType);
  w.field(9, b.fileSize);
  w.field(10, b.storagePath);
  w.field(11, b.fileHash);
  w.field(12, b.deletedAt);
}

std::shared_ptr<ScratchpadPage> ScratchpadPageAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ScratchpadPage");
  auto page = std::make_shared<ScratchpadPage>();
  page->id = f.required<std::string>(0);
  page->name = f.required<std::string>(1);
  page->createdAt = f.required<DateTime>(2);
  page->updatedAt = f.required<DateTime>(3);
  page->blocks = f.required<std::vector<ScratchpadBlock>>(4);
  page->deletedAt = f.nullable<DateTime>(5);
  page->version = f.orDefault<int64_t>(6, 1);
  page->syncedAt = f.nullable<DateTime>(7);
  page->projectId = f.nullable<std::string>(8);
  return page;
}

void ScratchpadPageAdapter::write(vurn::BinaryWriter& writer, const ScratchpadPage& p) const {
  RecordWriter w(writer, 9);
  w.field(0, p.id);
  w.field(1, p.name);
  w.field(2, p.createdAt);
  w.field(3, p.updatedAt);
  w.field(4, p.blocks);
  w.field(5, p.deletedAt);
  w.field(6, p.version);
  w.field(7, p.syncedAt);
  w.field(8, p.projectId);
}

}  // namespace quorvel
