/*
 * Translates document folders and documents to and from the JSON rows of the sync exchange, and
 * adapts the shared task readers to the lists and tags of the documents module. Writing fills a
 * new object key by key; reading builds a new record and gives a missing value a fallback. The
 * functions keep no state, so the one thing a received document can take over from this device is
 * what the caller hands in as the local record.
 */
#include "app/repositories/documents/document_sync_rows.h"

#include <string>

#include "app/repositories/sync/sync_rows.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {

namespace {

using namespace sync_row;

constexpr int64_t kDocumentListColor = 0xFFBD7100;
constexpr int64_t kDocumentTagColor = 0xFF4DD0E1;
// Indexed by the enumerator's value, so the order must follow DocumentFileType and the length must
// cover kDocumentFileTypeCount: a type with value 2 is written as "audio", and "audio" reads back
// as 2. An entry put in the middle would change the meaning of the names after it.
constexpr std::string_view kFileTypeNames[] = {"image", "video", "audio", "document", "other"};

}  // namespace

std::string_view documentFileTypeSyncName(DocumentFileType type) {
  return kFileTypeNames[static_cast<size_t>(type)];
}

DocumentFileType documentFileTypeFromSync(const OrderedJson& value) {
  if (!value.is_string()) return DocumentFileType::other;
  const auto& name = value.get_ref<const std::string&>();
  for (int i = 0; i < kDocumentFileTypeCount; ++i) {
    // The match is exact, so "Image" with a capital finds nothing and reads as other.
    if (kFileTypeNames[i] == name) return static_cast<DocumentFileType>(i);
  }
  return DocumentFileType::other;
}

OrderedJson documentFolderToSyncRow(const DocumentFolder& folder) {
  OrderedJson row = OrderedJson::object();
  row["id"] = folder.id;
  row["list_id"] = folder.listId;
  row["name"] = syncSafeText(folder.name);
  row["sort_order"] = folder.sortOrder;
  writeStamps(row, folder);
  return row;
}

OrderedJson documentToSyncRow(const DocumentItem& document) {
  OrderedJson row = OrderedJson::object();
  row["id"] = document.id;
  row["list_id"] = document.listId;
  row["folder_id"] = orNull(document.folderId);
  row["project_id"] = orNull(document.projectId);
  row["sort_order"] = document.sortOrder;
  row["title"] = syncSafeText(document.title);
  row["file_path"] = document.storagePath;
  row["file_name"] = document.fileName;
  row["file_extension"] = document.fileExtension;
  row["mime_type"] = document.mimeType;
  row["file_type"] = documentFileTypeSyncName(document.fileType);
  row["file_size"] = document.fileSize;
  row["file_hash"] = orNull(document.fileHash);
  row["notes"] = document.notes;
  row["importance"] = taskImportanceSyncName(document.importance);
  row["background_color_key"] = orNull(document.backgroundColorKey);
  row["tag_ids"] = document.tagIds;
  writeStamps(row, document);
  return row;
}

std::shared_ptr<TaskList> documentListFromSyncRow(const OrderedJson& row) {
  auto list = taskListFromSyncRow(row);
  // The row is asked, not the list: a colour in the list does not tell whether the row named it. A
  // colour the server did send stays as read.
  if (!readNullableInt(member(row, "color_value"))) list->colorValue = kDocumentListColor;
  return list;
}

std::shared_ptr<TaskTag> documentTagFromSyncRow(const OrderedJson& row) {
  auto tag = taskTagFromSyncRow(row);
  if (!readNullableInt(member(row, "color_value"))) tag->colorValue = kDocumentTagColor;
  return tag;
}

std::shared_ptr<DocumentFolder> documentFolderFromSyncRow(const OrderedJson& row) {
  auto folder = std::make_shared<DocumentFolder>();
  folder->id = readSyncRowId(row).value_or("");
  folder->listId = text(row, "list_id");
  folder->name = text(row, "name");
  folder->sortOrder = integer(row, "sort_order", 0);
  readStamps(row, *folder);
  return folder;
}

std::shared_ptr<DocumentItem> documentFromSyncRow(const OrderedJson& row,
                                                  const DocumentItem* local) {
  // The record starts empty instead of as a copy of the local one, so a local value that is not
  // carried over explicitly is lost when this record replaces it.
  auto document = std::make_shared<DocumentItem>();
  document->id = readSyncRowId(row).value_or("");
  document->listId = text(row, "list_id");
  document->folderId = readNullableString(member(row, "folder_id"));
  document->projectId = readNullableString(member(row, "project_id"));
  document->sortOrder = integer(row, "sort_order", 0);
  document->title = text(row, "title");
  document->storagePath = text(row, "file_path");
  // A row holds no path of this device. The choice compares the old storage path with the new one,
  // so storagePath must have been read before this step; with no local record, filePath keeps its
  // default.
  if (local) {
    document->filePath =
        preservedLocalFilePath(local->filePath, local->storagePath, document->storagePath);
  }
  document->fileName = text(row, "file_name");
  document->fileExtension = text(row, "file_extension");
  // A null or absent type becomes the generic binary type, unlike the neighbouring text fields,
  // which have no such named fallback.
  document->mimeType =
      readNullableString(member(row, "mime_type")).value_or("application/octet-stream");
  document->fileType = documentFileTypeFromSync(member(row, "file_type"));
  document->fileSize = integer(row, "file_size", 0);
  document->fileHash = readNullableString(member(row, "file_hash"));
  document->notes = text(row, "notes");
  document->extractedText = text(row, "extracted_text");
  document->importance = taskImportanceFromSync(member(row, "importance"));
  document->backgroundColorKey = readNullableInt(member(row, "background_color_key"));
  document->tagIds = readStringList(member(row, "tag_ids"));
  readStamps(row, *document);
  return document;
}

}  // namespace quorvel
