#pragma once

#include <memory>
#include <string_view>

#include "app/common/json.h"
#include "app/models/document_folder.h"
#include "app/models/document_item.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

// The rows of "api/sync/documents". Lists and tags travel in the rows of the tasks exchange, read
// with the documents module's own colours where a row has none.

std::string_view documentFileTypeSyncName(DocumentFileType type);
// An unknown or missing name reads as other.
DocumentFileType documentFileTypeFromSync(const OrderedJson& value);

OrderedJson documentFolderToSyncRow(const DocumentFolder& folder);
// "file_path" is the server's storage path, never this device's; the extracted text stays here.
OrderedJson documentToSyncRow(const DocumentItem& document);

// Received rows; a row without a usable id reads as a record with an empty id (the exchange skips
// such rows before).
std::shared_ptr<TaskList> documentListFromSyncRow(const OrderedJson& row);
std::shared_ptr<TaskTag> documentTagFromSyncRow(const OrderedJson& row);
std::shared_ptr<DocumentFolder> documentFolderFromSyncRow(const OrderedJson& row);
// `local` (may be null) keeps its local file while the server's file is the same one.
std::shared_ptr<DocumentItem> documentFromSyncRow(const OrderedJson& row,
                                                  const DocumentItem* local);

}  // namespace quorvel
