#include "app/models/adapters/document_adapters.h"

namespace quorvel {

std::shared_ptr<DocumentItem> DocumentItemAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "DocumentItem");
  auto item = std::make_shared<DocumentItem>();
  item->id = f.required<std::string>(0);
  item->title = f.required<std::string>(1);
  item->filePath = f.required<std::string>(2);
  item->fileName = f.required<std::string>(3);
  item->fileExtension = f.required<std::string>(4);
  item->mimeType = f.required<std::string>(5);
  item->fileType = f.position<DocumentFileType>(6, kDocumentFileTypeCount);
  item->fileSize = f.required<int64_t>(7);
  item->notes = f.required<std::string>(8);
  item->importance = f.position<TaskImportance>(9, kTaskImportanceCount);
  item->backgroundColorKey = f.nullable<int64_t>(10);
  item->tagIds = f.required<std::vector<std::string>>(11);
  item->createdAt = f.required<DateTime>(12);
  item->updatedAt = f.required<DateTime>(13);
  item->deletedAt = f.nullable<DateTime>(14);
  item->version = f.required<int64_t>(15);
  item->listId = f.orDefault<std::string>(16, kLegacyDocumentsListId);
  item->sortOrder = f.orDefault<int64_t>(17, 0);
  item->syncedAt = f.nullable<DateTime>(18);
  item->storagePath = f.orDefault<std::string>(19, "");
  item->fileHash = f.nullable<std::string>(20);
  item->projectId = f.nullable<std::string>(21);
  item->folderId = f.nullable<std::string>(22);
  item->extractedText = f.orDefaultWhenNull<std::string>(23, "");
  return item;
}

void DocumentItemAdapter::write(vurn::BinaryWriter& writer, const DocumentItem& d) const {
  RecordWriter w(writer, 24);
  w.field(0, d.id);
  w.field(1, d.title);
  w.field(2, d.filePath);
  w.field(3, d.fileName);
  w.field(4, d.fileExtension);
  w.field(5, d.mimeType);
  w.field(6, static_cast<int64_t>(d.fileType));
  w.field(7, d.fileSize);
  w.field(8, d.notes);
  w.field(9, static_cast<int64_t>(d.importance));
  w.field(10, d.backgroundColorKey);
  w.field(11, d.tagIds);
  w.field(12, d.createdAt);
  w.field(13, d.updatedAt);
  w.field(14, d.deletedAt);
  w.field(15, d.version);
  w.field(16, d.listId);
  w.field(17, d.sortOrder);
  w.field(18, d.syncedAt);
  w.field(19, d.storagePath);
  w.field(20, d.fileHash);
  w.field(21, d.projectId);
  w.field(22, d.folderId);
  w.field(23, d.extractedText);
}

std::shared_ptr<DocumentFolder> DocumentFolderAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "DocumentFolder");
  auto folder = std::make_shared<DocumentFolder>();
  folder->id = f.required<std::string>(0);
  folder->listId = f.required<std::string>(1);
  folder->name = f.required<std::string>(2);
  folder->sortOrder = f.required<int64_t>(3);
  folder->createdAt = f.required<DateTime>(4);
  folder->updatedAt = f.required<DateTime>(5);
  folder->deletedAt = f.nullable<DateTime>(6);
  folder->version = f.required<int64_t>(7);
  folder->syncedAt = f.nullable<DateTime>(8);
  return folder;
}

void DocumentFolderAdapter::write(vurn::BinaryWriter& writer, const DocumentFolder& d) const {
  RecordWriter w(writer, 9);
  w.field(0, d.id);
  w.field(1, d.listId);
  w.field(2, d.name);
  w.field(3, d.sortOrder);
  w.field(4, d.createdAt);
  w.field(5, d.updatedAt);
  w.field(6, d.deletedAt);
  w.field(7, d.version);
  w.field(8, d.syncedAt);
}

}  // namespace quorvel
