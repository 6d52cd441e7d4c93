/*
 * Ties each layout to the type id its adapter reports, 9 for documents and 19 for folders; the
 * table is fetched at each read or write.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/document_folder.h"
#include "app/models/document_item.h"

namespace quorvel {

const RecordLayout<DocumentItem>& documentItemLayout();
class DocumentItemAdapter : public RecordLayoutAdapter<DocumentItem, 9, documentItemLayout> {};

const RecordLayout<DocumentFolder>& documentFolderLayout();
class DocumentFolderAdapter : public RecordLayoutAdapter<DocumentFolder, 19, documentFolderLayout> {
};

}  // namespace quorvel
