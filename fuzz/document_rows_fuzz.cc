// Document replies come from the server: any JSON must read without failing, and a document row
// written from what was read must read back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/common/json.h"
#include "app/repositories/documents/document_sync_rows.h"

namespace {

using namespace quorvel;

void readCollection(const OrderedJson& reply, const char* key) {
  // The order of the checks matters: indexing a const JSON object with a missing key is not
  // allowed, so presence is tested before the type.
  if (!reply.is_object() || !reply.contains(key) || !reply[key].is_array()) return;
  for (const OrderedJson& row : reply[key]) {
    if (!row.is_object()) continue;
    // Each row goes through every reader, whichever collection it came from, so list, tag and
    // folder readers also meet fields of the wrong shape.
    documentListFromSyncRow(row);
    documentTagFromSyncRow(row);
    documentFolderFromSyncRow(row);
    // A local document with file paths set exercises reading a row over an existing copy.
    DocumentItem local;
    local.filePath = "files/documents/local.pdf";
    local.storagePath = "u/1/local";
    documentFromSyncRow(row, &local);

    // Compares two decoded documents instead of JSON text, so defaults or clean-up applied by the
    // first read do not count as a difference.
    auto document = documentFromSyncRow(row, nullptr);
    auto again = documentFromSyncRow(documentToSyncRow(*document), nullptr);
    if (again->id != document->id || again->listId != document->listId ||
        again->folderId != document->folderId || again->projectId != document->projectId ||
        again->sortOrder != document->sortOrder || again->storagePath != document->storagePath ||
        again->mimeType != document->mimeType || again->fileType != document->fileType ||
        again->fileSize != document->fileSize || again->fileHash != document->fileHash ||
        again->importance != document->importance || again->version != document->version ||
        again->tagIds != document->tagIds ||
        again->backgroundColorKey != document->backgroundColorKey) {
      std::abort();
    }
    auto folder = documentFolderFromSyncRow(row);
    auto folderAgain = documentFolderFromSyncRow(documentFolderToSyncRow(*folder));
    if (folderAgain->id != folder->id || folderAgain->listId != folder->listId ||
        folderAgain->sortOrder != folder->sortOrder || folderAgain->version != folder->version) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // With exceptions turned off, malformed JSON gives a discarded value, and the input is skipped.
  OrderedJson reply = OrderedJson::parse(text, nullptr, false);
  if (reply.is_discarded()) return 0;
  // For {"items":[{}]}, three keys return at once and "items" checks one empty row.
  for (const char* key : {"lists", "folders", "tags", "items"}) readCollection(reply, key);
  return 0;
}
