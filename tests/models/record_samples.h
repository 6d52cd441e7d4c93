/*
 * Builds sample records for the model tests. Every call returns a new object, by value or in a
 * shared_ptr, so a test can change its sample without affecting another. Small samples are nested
 * in larger ones: subtasks and attachments in a task, a calendar in an account, a block in a page.
 * Tests compare against many of these literals directly, so changing one means checking the
 * expectations that use it.
 */
#pragma once

#include <memory>

#include "app/models/document_folder.h"
#include "app/models/document_item.h"
#include "app/models/event_item.h"
#include "app/models/item_link.h"
#include "app/models/item_template.h"
#include "app/models/linked_calendar.h"
#include "app/models/note.h"
#include "app/models/project_item.h"
#include "app/models/scratchpad.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel::testing {

// Records with every field set to a value other than its default (date-times at whole
// milliseconds, one of them in UTC), and records with every optional field absent.

inline DateTime at(int day, int hour = 9, int millisecond = 125) {
  // The month, minutes and seconds are fixed: at(1) is 1 March 2024 09:15:30.125 local time, and
  // at(9, 8) is an hour before at(9). The 125 milliseconds reveal code that cuts a time to whole
  // seconds.
  return DateTime::local(2024, 3, day, hour, 15, 30, millisecond);
}

inline TaskSubtask fullSubtask() {
  // Filled by position. The three dates share a type, so swapping them would still compile; their
  // different days make such a mix-up visible.
  return TaskSubtask{"s1", "Buy milk", true, 3, at(1), at(2), at(3)};
}

inline TaskAttachment fullAttachment() {
  // Also filled by position, so a change to the field order of TaskAttachment must be followed
  // here.
  return TaskAttachment{
      "a1", "scan.pdf", "files/scan.pdf", 2048, "application/pdf", at(4), "u/1/scan.pdf", "ab12"};
}

inline std::shared_ptr<TaskItem> fullTask() {
  auto t = std::make_shared<TaskItem>();
  t->id = "7f1c7a52-6b5e-4f0e-9d1a-2b3c4d5e6f70";
  t->listId = "list-1";
  t->text = "Write report";
  t->notes = "Two pages";
  // Midnight of the day that dueDay names below; change the two together.
  t->dueDate = DateTime::local(2024, 3, 10);
  // The second reminder is an hour earlier and in UTC, so one list mixes both kinds of time.
  t->notifications = {at(9), at(9, 8).toUtc()};
  t->importance = TaskImportance::critical;
  t->repeat = TaskRepeatInterval::custom;
  // The second subtask is not done, has zero as its order and lacks the last date, so the list
  // holds a filled and an empty optional.
  t->subtasks = {fullSubtask(), TaskSubtask{"s2", "x", false, 0, at(1), at(1), std::nullopt}};
  t->attachments = {fullAttachment()};
  t->completed = true;
  t->sortOrder = 42;
  t->createdAt = at(1);
  t->updatedAt = at(2).toUtc();
  t->deletedAt = at(3);
  t->version = 7;
  t->syncedAt = at(4);
  t->backgroundColorKey = 5;
  t->tagIds = {"tag-1", "tag-2"};
  t->projectId = "project-1";
  // Accompanies the custom repeat interval set above.
  t->repeatEveryDays = 3;
  t->blockedByTaskId = "task-0";
  t->estimateMinutes = 90;
  t->completedAt = at(5);
  t->status = TaskStatus::doing;
  t->assigneeEmail = "ana@example.com";
  t->repeatAnchorDay = 31;
  t->dueDay = "2024-03-10";
  return t;
}

// Sets only the id and the two stamps; everything else stays at the defaults of TaskItem.
inline std::shared_ptr<TaskItem> bareTask() {
  auto t = std::make_shared<TaskItem>();
  t->id = "t2";
  t->createdAt = at(1);
  t->updatedAt = at(1);
  return t;
}

inline std::shared_ptr<TaskList> fullTaskList() {
  auto l = std::make_shared<TaskList>();
  // The same id that fullTask has as its listId.
  l->id = "list-1";
  l->name = "Work";
  // With the top byte at FF the value is 4280391411, more than a signed 32-bit integer can hold.
  l->colorValue = 0xFF2196F3;
  l->isShared = true;
  // The three sources of member addresses hold different values, so it stays visible which one a
  // result came from.
  l->sharedWith = {"b@example.com"};
  l->sortOrder = 2;
  l->createdAt = at(1);
  l->updatedAt = at(2);
  l->deletedAt = at(3);
  l->version = 4;
  l->syncedAt = at(4);
  l->backgroundColorKey = 9;
  l->backgroundImageAsset = "waves.jpg";
  l->sharingRole = "owner";
  l->sharedByUserId = "user-9";
  l->sharedByEmail = "c@example.com";
  l->sharedMemberEmails = {"d@example.com"};
  l->archivedAt = at(6);
  return l;
}

inline std::shared_ptr<TaskTag> fullTaskTag() {
  auto t = std::make_shared<TaskTag>();
  // One of the two tag ids that fullTask carries.
  t->id = "tag-1";
  t->name = "urgent";
  t->colorValue = 0xFFFF0000;
  t->createdAt = at(1);
  t->updatedAt = at(2);
  t->deletedAt = at(3);
  t->version = 3;
  t->syncedAt = at(4);
  return t;
}

inline std::shared_ptr<Note> fullNote() {
  auto n = std::make_shared<Note>();
  n->id = "note-1";
  n->listId = "list-2";
  n->title = "Ideas";
  // A list with one text run, the form that previewText reads; the preview of this body is Hello.
  n->contentJson = R"([{"insert":"Hello\n"}])";
  n->dueDate = at(12);
  n->notifications = {at(11)};
  n->importance = TaskImportance::high;
  n->repeat = TaskRepeatInterval::weekly;
  n->subtasks = {fullSubtask()};
  n->completed = true;
  n->sortOrder = 8;
  n->createdAt = at(1);
  n->updatedAt = at(2);
  // Set so that the copy test can tell a kept deletion date from one that was never there.
  n->deletedAt = at(3);
  n->version = 5;
  n->syncedAt = at(4);
  n->backgroundColorKey = 2;
  n->tagIds = {"tag-3"};
  n->projectId = "project-2";
  // The calendar day of dueDate above. The copy test expects exactly this text.
  n->dueDay = "2024-03-12";
  return n;
}

inline std::shared_ptr<DocumentItem> fullDocument() {
  auto d = std::make_shared<DocumentItem>();
  d->id = "doc-1";
  d->title = "Contract";
  d->filePath = "documents/contract.pdf";
  d->fileName = "contract.pdf";
  d->fileExtension = "pdf";
  d->mimeType = "application/pdf";
  d->fileType = DocumentFileType::document;
  d->fileSize = 123456;
  d->notes = "Signed";
  d->importance = TaskImportance::medium;
  // Has to be present, or the test that clears the colour would pass without clearing anything.
  d->backgroundColorKey = 4;
  d->tagIds = {"tag-4"};
  d->createdAt = at(1);
  d->updatedAt = at(2);
  d->deletedAt = at(3);
  d->version = 6;
  d->listId = "list-3";
  d->sortOrder = 11;
  d->syncedAt = at(4);
  d->storagePath = "u/1/contract.pdf";
  d->fileHash = "cafe";
  d->projectId = "project-3";
  // Together with listId this matches fullFolder, so the two samples fit each other.
  d->folderId = "folder-1";
  d->extractedText = "This agreement";
  return d;
}

inline std::shared_ptr<DocumentFolder> fullFolder() {
  auto f = std::make_shared<DocumentFolder>();
  f->id = "folder-1";
  f->listId = "list-3";
  f->name = "Legal";
  f->sortOrder = 1;
  f->createdAt = at(1);
  f->updatedAt = at(2);
  f->deletedAt = at(3);
  f->version = 2;
  f->syncedAt = at(4);
  return f;
}

inline std::shared_ptr<EventItem> fullEvent() {
  auto e = std::make_shared<EventItem>();
  e->id = "event-1";
  e->name = "Review";
  e->summary = "Quarterly";
  e->description = "Room 4";
  // Exactly one hour long, from 10:15:30.125 to 11:15:30.125, even though isAllDay is set.
  e->startAt = at(14, 10);
  e->endAt = at(14, 11);
  e->isAllDay = true;
  e->reminderMinutes = {10, 60};
  e->participantEmails = {"a@example.com"};
  e->meetingUrl = "https://meet.example.com/x";
  e->backgroundColorKey = 7;
  e->tagIds = {"tag-5"};
  e->createdAt = at(1);
  e->updatedAt = at(2);
  e->deletedAt = at(3);
  e->version = 3;
  e->sourceType = kEventSourceCalendar;
  // The id of the account that fullAccount builds.
  e->sourceProvider = "account-1";
  e->sourceCalendarId = "primary";
  e->sourceEventId = "evt-77";
  e->syncedAt = at(4);
  e->projectId = "project-4";
  return e;
}

inline LinkedCalendar fullCalendar() {
  // Filled by position. The last three values are the sync token and the window from 1 to 20
  // March, which the incremental sync test reads back as its limits.
  return LinkedCalendar{"cal-1", "Family", true, true, 12, true, "token-123", at(1), at(20)};
}

// Leaves accessToken and refreshToken unset; tests that need them fill them in themselves.
inline std::shared_ptr<LinkedCalendarAccount> fullAccount() {
  auto a = std::make_shared<LinkedCalendarAccount>();
  a->id = "account-1";
  a->providerKind = kCalendarProviderGoogle;
  a->displayName = "Ana";
  a->accountLabel = "ana@example.com";
  a->oauthClientId = "client-1";
  a->iCalendarUrl = "https://example.com/feed.ics";
  a->accessTokenExpiresAt = at(5);
  a->calendars = {fullCalendar()};
  a->createdAt = at(1);
  a->updatedAt = at(2);
  a->deletedAt = at(3);
  a->version = 4;
  a->syncedAt = at(4);
  a->authorizationLostAt = at(6);
  return a;
}

inline ScratchpadBlock fullBlock() {
  ScratchpadBlock b;
  b.id = "block-1";
  b.type = ScratchpadBlockType::drawing;
  b.createdAt = at(1);
  b.updatedAt = at(2);
  b.text = "caption";
  // One stroke with two points. The width and coordinates are exact in binary floating point, so
  // they can be compared for equality after being stored and read.
  b.strokes = {ScratchpadStroke{"stroke-1", 0xFF000000, 2.5, {{0.25, 0.5}, {1.0, 0.0}}}};
  b.filePath = "scratchpad/a.png";
  b.fileName = "a.png";
  b.mimeType = "image/png";
  b.fileSize = 99;
  b.storagePath = "u/1/a.png";
  b.fileHash = "beef";
  // Makes this a deleted block, which is why a page holding only it has no active blocks.
  b.deletedAt = at(3);
  return b;
}

inline std::shared_ptr<ScratchpadPage> fullPage() {
  auto p = std::make_shared<ScratchpadPage>();
  p->id = "page-1";
  p->name = "Sketches";
  p->createdAt = at(1);
  p->updatedAt = at(2);
  p->blocks = {fullBlock()};
  p->deletedAt = at(3);
  p->version = 9;
  p->syncedAt = at(4);
  p->projectId = "project-5";
  return p;
}

inline std::shared_ptr<ProjectItem> fullProject() {
  auto p = std::make_shared<ProjectItem>();
  // The id that fullTask refers to as its projectId.
  p->id = "project-1";
  p->name = "Garden";
  p->createdAt = at(1);
  p->updatedAt = at(2);
  return p;
}

inline std::shared_ptr<ItemLink> fullLink() {
  auto l = std::make_shared<ItemLink>();
  l->id = "link-1";
  // The two ends differ in both module and id, so a test can pair the module of one with the id of
  // the other and expect no match.
  l->fromModule = "task";
  l->fromId = "A";
  l->toModule = "note";
  l->toId = "B";
  l->createdAt = at(1);
  l->updatedAt = at(2);
  l->deletedAt = at(3);
  l->version = 2;
  l->syncedAt = at(4);
  return l;
}

inline std::shared_ptr<ItemTemplate> fullTemplate() {
  auto t = std::make_shared<ItemTemplate>();
  t->id = "template-1";
  t->module = "task";
  t->name = "Weekly plan";
  // JSON kept as plain text within the string field.
  t->payload = R"({"text":"Plan"})";
  t->sortOrder = 3;
  t->createdAt = at(1);
  t->updatedAt = at(2);
  t->deletedAt = at(3);
  t->version = 5;
  t->syncedAt = at(4);
  return t;
}

}  // namespace quorvel::testing
