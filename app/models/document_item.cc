/*
 * Builds the edited copy of a document item, stamped as a local edit, and leaves the original
 * unchanged.
 */
#include "app/models/document_item.h"

#include "app/models/copy_rules.h"

namespace quorvel {

std::shared_ptr<DocumentItem> DocumentItem::copyWith(std::string newNotes,
                                                     const DocumentItemCopyOptions& o) const {
  auto copy = std::make_shared<DocumentItem>(*this);
  // Notes are replaced on every call; the fields below keep their copied value unless an option is
  // set.
  copy->notes = std::move(newNotes);
  if (o.title) copy->title = *o.title;
  if (o.importance) copy->importance = *o.importance;
  if (o.tagIds) copy->tagIds = *o.tagIds;
  applyColorAndProject(*copy, o);
  copy->touch(DateTime::now());
  return copy;
}

}  // namespace quorvel
