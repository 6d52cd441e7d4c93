/*
 * Makes edited copies of a note and derives its plain preview text, which is recomputed only after
 * the body has changed.
 */
#include "app/models/note.h"

#include <algorithm>

#include "app/common/json.h"
#include "app/common/text/unicode_text.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"

namespace quorvel {

std::shared_ptr<Note> Note::copyWith(const NoteCopyOptions& o) const {
  auto copy = std::make_shared<Note>(*this);
  if (o.title) copy->title = *o.title;
  if (o.contentJson) copy->contentJson = *o.contentJson;
  if (o.importance) copy->importance = *o.importance;
  if (o.sortOrder) copy->sortOrder = *o.sortOrder;
  if (o.tagIds) copy->tagIds = *o.tagIds;
  applyColorAndProject(*copy, o);
  copy->dueDay = dueDayAfterCopy(dueDate, dueDate, dueDay);
  copy->touch(DateTime::now());
  return copy;
}

const std::string& Note::previewText() const {
  // The source starts as none, so even an empty body is computed once before the cache answers.
  if (previewSource_ == contentJson) return preview_;
  std::string text;
  auto json = tryParseJson(contentJson);
  if (json && json->is_array()) {
    for (const auto& op : *json) {
      if (!op.is_object()) continue;
      auto insert = op.find("insert");
      // Operations whose insert is not text add nothing to the preview.
      if (insert == op.end() || !insert->is_string()) continue;
      text += insert->get_ref<const std::string&>();
    }
    // Inserts "Buy\n" and "milk\n" join to "Buy\nmilk\n", then become "Buy milk " and, trimmed,
    // "Buy milk".
    std::replace(text.begin(), text.end(), '\n', ' ');
    text = std::string(trimUnicode(text));
  }
  previewSource_ = contentJson;
  preview_ = std::move(text);
  return preview_;
}

}  // namespace quorvel
