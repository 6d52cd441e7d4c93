/*
 * Maps documents and their folders to numbered fields of stored records. Each layout function
 * builds its table once, on the first call, and hands out the same reference from then on, for
 * both reading and writing. The numbers tie stored values to members, so an existing one must keep
 * its member and a new field needs a new number.
 */
#include "app/models/adapters/document_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using D = DocumentItem;

}  // namespace

// Fields 16, 17, 19 and 23 name a fallback for records without them; 23 also takes it for a stored
// null. File type and importance are stored as positions, so reordering either enum would change
// what existing records mean.
const RecordLayout<DocumentItem>& documentItemLayout() {
  // clang-format off
  static const auto table = recordTable<D>(
      "DocumentItem",
      field::required(0, &D::id),
      field::required(1, &D::title),
      field::required(2, &D::filePath),
      field::required(3, &D::fileName),
      field::required(4, &D::fileExtension),
      field::required(5, &D::mimeType),
      field::position(6, &D::fileType, kDocumentFileTypeCount),
      field::required(7, &D::fileSize),
      field::required(8, &D::notes),
      field::position(9, &D::importance, kTaskImportanceCount),
      field::nullable(10, &D::backgroundColorKey),
      field::required(11, &D::tagIds),
      field::required(12, &D::createdAt),
      field::required(13, &D::updatedAt),
      field::nullable(14, &D::deletedAt),
      field::required(15, &D::version),
      field::orDefault(16, &D::listId, std::string(kLegacyDocumentsListId)),
      field::orDefault(17, &D::sortOrder, int64_t{0}),
      field::nullable(18, &D::syncedAt),
      field::orDefault(19, &D::storagePath, std::string()),
      field::nullable(20, &D::fileHash),
      field::nullable(21, &D::projectId),
      field::nullable(22, &D::folderId),
      field::orDefaultWhenNull(23, &D::extractedText, std::string()));
  // clang-format on
  return table;
}

// Only the deletion and sync times may be missing; the other seven fields must be present.
const RecordLayout<DocumentFolder>& documentFolderLayout() {
  // clang-format off
  static const auto table = recordTable<DocumentFolder>(
      "DocumentFolder",
      field::required(0, &DocumentFolder::id),
      field::required(1, &DocumentFolder::listId),
      field::required(2, &DocumentFolder::name),
      field::required(3, &DocumentFolder::sortOrder),
      field::required(4, &DocumentFolder::createdAt),
      field::required(5, &DocumentFolder::updatedAt),
      field::nullable(6, &DocumentFolder::deletedAt),
      field::required(7, &DocumentFolder::version),
      field::nullable(8, &DocumentFolder::syncedAt));
  // clang-format on
  return table;
}

}  // namespace quorvel
