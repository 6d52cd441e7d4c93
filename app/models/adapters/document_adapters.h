#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/document_folder.h"
#include "app/models/document_item.h"

namespace quorvel {

class DocumentItemAdapter : public vurn::TypeAdapter<DocumentItem> {
 public:
  int typeId() const override { return 9; }
  std::shared_ptr<DocumentItem> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const DocumentItem& item) const override;
};

class DocumentFolderAdapter : public vurn::TypeAdapter<DocumentFolder> {
 public:
  int typeId() const override { return 19; }
  std::shared_ptr<DocumentFolder> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const DocumentFolder& folder) const override;
};

}  // namespace quorvel
