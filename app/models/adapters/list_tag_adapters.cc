#include "app/models/adapters/list_tag_adapters.h"

namespace quorvel {

std::shared_ptr<TaskList> TaskListAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "TaskList");
  auto list = std::make_shared<TaskList>();
  list->id = f.required<std::string>(0);
  list->name = f.required<std::string>(1);
  list->colorValue = f.required<int64_t>(2);
  list->isShared = f.required<bool>(3);
  list->sharedWith = f.required<std::vector<std::string>>(4);
  list->sortOrder = f.required<int64_t>(5);
  list->createdAt = f.required<DateTime>(6);
  list->updatedAt = f.required<DateTime>(7);
  list->deletedAt = f.nullable<DateTime>(8);
  list->version = f.required<int64_t>(9);
  list->syncedAt = f.nullable<DateTime>(10);
  list->backgroundColorKey = f.nullable<int64_t>(11);
  list->backgroundImageAsset = f.nullable<std::string>(12);
  list->sharingRole = f.nullable<std::string>(13);
  list->sharedByUserId = f.nullable<std::string>(14);
  list->sharedByEmail = f.nullable<std::string>(15);
  list->sharedMemberEmails = f.orDefaultWhenNull<std::vector<std::string>>(16, {});
  list->archivedAt = f.nullable<DateTime>(17);
  return list;
}

void TaskListAdapter::write(vurn::BinaryWriter& writer, const TaskList& l) const {
  RecordWriter w(writer, 18);
  w.field(0, l.id);
  w.field(1, l.name);
  w.field(2, l.colorValue);
  w.field(3, l.isShared);
  w.field(4, l.sharedWith);
  w.field(5, l.sortOrder);
  w.field(6, l.createdAt);
  w.field(7, l.updatedAt);
  w.field(8, l.deletedAt);
  w.field(9, l.version);
  w.field(10, l.syncedAt);
  w.field(11, l.backgroundColorKey);
  w.field(12, l.backgroundImageAsset);
  w.field(13, l.sharingRole);
  w.field(14, l.sharedByUserId);
  w.field(15, l.sharedByEmail);
  w.field(16, l.sharedMemberEmails);
  w.field(17, l.archivedAt);
}

std::shared_ptr<TaskTag> TaskTagAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "TaskTag");
  auto tag = std::make_shared<TaskTag>();
  tag->id = f.required<std::string>(0);
  tag->name = f.required<std::string>(1);
  tag->colorValue = f.required<int64_t>(2);
  tag->createdAt = f.orDefault<DateTime>(3, DateTime());
  tag->updatedAt = f.orDefault<DateTime>(4, DateTime());
  tag->deletedAt = f.nullable<DateTime>(5);
  tag->version = f.orDefault<int64_t>(6, 1);
  tag->syncedAt = f.nullable<DateTime>(7);
  return tag;
}

void TaskTagAdapter::write(vurn::BinaryWriter& writer, const TaskTag& t) const {
  RecordWriter w(writer, 8);
  w.field(0, t.id);
  w.field(1, t.name);
  w.field(2, t.colorValue);
  w.field(3, t.createdAt);
  w.field(4, t.updatedAt);
  w.field(5, t.deletedAt);
  w.field(6, t.version);
  w.field(7, t.syncedAt);
}

}  // namespace quorvel
