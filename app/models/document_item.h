#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/models/task.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// Stored as its position (a whole number) in the document.
enum class DocumentFileType { image, video, audio, document, other };
inline constexpr int kDocumentFileTypeCount = 5;

// The list that documents of the earliest layout, written before lists existed, belong to.
inline constexpr const char* kLegacyDocumentsListId = "__legacy_documents__";

struct DocumentItemCopyOptions;

// A file the user added or recorded (box "media_items"), in a list and at most one folder.
struct DocumentItem : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string title;
  // Relative to the managed files; empty when this device has no copy.
  std::string filePath;
  std::string fileName;
  std::string fileExtension;
  std::string mimeType;
  DocumentFileType fileType = DocumentFileType::other;
  int64_t fileSize = 0;
  std::string notes;
  TaskImportance importance = TaskImportance::none;
  std::optional<int64_t> backgroundColorKey;
  std::vector<std::string> tagIds;
  std::string listId;
  int64_t sortOrder = 0;
  // Empty until uploaded.
  std::string storagePath;
  std::optional<std::string> fileHash;
  std::optional<std::string> projectId;
  // None: directly in the list.
  std::optional<std::string> folderId;
  std::string extractedText;

  // A new document with the given notes; stamps updatedAt with now and raises version.
  std::shared_ptr<DocumentItem> copyWith(std::string newNotes,
                                         const DocumentItemCopyOptions& options) const;
};

struct DocumentItemCopyOptions {
  std::optional<std::string> title{};
  std::optional<TaskImportance> importance{};
  std::optional<std::vector<std::string>> tagIds{};
  std::optional<std::string> projectId{};
  std::optional<int64_t> backgroundColorKey{};
  bool clearProject = false;
  bool clearBackgroundColor = false;
};

}  // namespace quorvel
