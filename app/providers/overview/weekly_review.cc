/*
 * Works out when the weekly review is due and fills its four sections from lists held in memory.
 * The offer turns the chosen day into a weekday number, finds the window open at now and compares
 * its start with the last review. Each section filters its input into a new list and then sorts it
 * by one date. Quiet projects also need the activity map, which has to be built from the items
 * first.
 */
#include "app/providers/overview/weekly_review.h"

#include <algorithm>

namespace quorvel {

namespace {

// The key is read through the pointer without a null check, so callers drop null records before
// sorting. Records with equal dates keep their input order.
template <typename Record, typename Key>
std::vector<std::shared_ptr<const Record>> sortedBy(std::vector<std::shared_ptr<const Record>> kept,
                                                    Key key) {
  std::stable_sort(kept.begin(), kept.end(),
                   [&key](const auto& a, const auto& b) { return key(*a).isBefore(key(*b)); });
  return kept;
}

bool isOpen(const std::shared_ptr<const TaskItem>& task) {
  return task && !task->deletedAt && !task->completed;
}

// The window of the review day that `now` may lie in: from its start until the end of the next
// day. None outside one.
std::optional<DateTime> windowOpenedAt(const DateTime& now, int reviewWeekday) {
  const DateTimeFields f = now.fields();
  const DateTime today = DateTime::local(f.year, f.month, f.day);
  // With Friday as the review day, Friday 15:59 gives none, while Friday 16:00 and Saturday 23:59
  // both give Friday 16:00; Sunday 00:00 gives none again.
  if (today.weekday() == reviewWeekday) {
    const DateTime start = today.add(WeeklyReview::kWindowOpens);
    if (now.isBefore(start)) return std::nullopt;
    return start;
  }
  // On the first of a month this asks for day 0, and relies on DateTime::local carrying it back to
  // the last day of the month before.
  const DateTime yesterday = DateTime::local(f.year, f.month, f.day - 1);
  if (yesterday.weekday() == reviewWeekday) return yesterday.add(WeeklyReview::kWindowOpens);
  return std::nullopt;
}

template <typename Record>
void noteActivity(const std::vector<std::shared_ptr<const Record>>& records,
                  ProjectActivity& activity) {
  for (const auto& record : records) {
    if (!record || record->deletedAt || !record->projectId || record->projectId->empty()) continue;
    // The first record of a project sets its time and later ones can only move it forward, so the
    // order of records and modules does not matter.
    auto [entry, added] = activity.try_emplace(*record->projectId, record->updatedAt);
    if (!added && record->updatedAt.isAfter(entry->second)) entry->second = record->updatedAt;
  }
}

}  // namespace

std::optional<int> WeeklyReview::weekdayOf(WeeklyReviewDay day) {
  switch (day) {
    case WeeklyReviewDay::sunday:
      return 7;
    case WeeklyReviewDay::saturday:
      return 6;
    case WeeklyReviewDay::friday:
      return 5;
    case WeeklyReviewDay::never:
      break;
  }
  return std::nullopt;
}

bool WeeklyReview::isOffered(const std::optional<DateTime>& lastReviewAt, const DateTime& now,
                             WeeklyReviewDay day) {
  const std::optional<int> weekday = weekdayOf(day);
  if (!weekday) return false;
  const std::optional<DateTime> start = windowOpenedAt(now, *weekday);
  if (!start) return false;
  // For a window opened Friday 16:00, a review finished at 15:30 that day still leaves the offer
  // standing, while one at exactly 16:00 ends it.
  return !lastReviewAt || lastReviewAt->isBefore(*start);
}

std::vector<std::shared_ptr<const TaskItem>> WeeklyReview::overdue(
    const std::vector<std::shared_ptr<const TaskItem>>& tasks, const DateTime& now) {
  std::vector<std::shared_ptr<const TaskItem>> kept;
  for (const auto& task : tasks) {
    if (isOpen(task) && task->dueDate && TaskItem::isDuePast(*task->dueDate, now))
      kept.push_back(task);
  }
  // The key dereferences the due date, which the filter above has made sure is present.
  return sortedBy(std::move(kept), [](const TaskItem& task) { return *task.dueDate; });
}

std::vector<std::shared_ptr<const TaskItem>> WeeklyReview::undated(
    const std::vector<std::shared_ptr<const TaskItem>>& tasks) {
  std::vector<std::shared_ptr<const TaskItem>> kept;
  for (const auto& task : tasks) {
    if (isOpen(task) && !task->dueDate) kept.push_back(task);
  }
  return sortedBy(std::move(kept), [](const TaskItem& task) { return task.createdAt; });
}

std::vector<std::shared_ptr<const ProjectItem>> WeeklyReview::quietProjects(
    const ProjectActivity& activity, const DateTime& now,
    const std::vector<std::shared_ptr<const ProjectItem>>& projects) {
  const DateTime cutoff = now.subtract(kQuietPeriod);
  auto lastActive = [&activity](const ProjectItem& project) {
    auto found = activity.find(project.id);
    return found == activity.end() ? project.createdAt : found->second;
  };
  std::vector<std::shared_ptr<const ProjectItem>> kept;
  for (const auto& project : projects) {
    if (!project) continue;
    auto found = activity.find(project->id);
    // A project with no entry is listed whatever its age, even one created today. One whose last
    // change is exactly fourteen days old is not before the cutoff and stays out.
    if (found == activity.end() || found->second.isBefore(cutoff)) kept.push_back(project);
  }
  return sortedBy(std::move(kept), lastActive);
}

std::vector<std::shared_ptr<const ScratchpadPage>> WeeklyReview::staleScratchpad(
    const std::vector<std::shared_ptr<const ScratchpadPage>>& pages, const DateTime& now) {
  const DateTime cutoff = now.subtract(kQuietPeriod);
  std::vector<std::shared_ptr<const ScratchpadPage>> kept;
  for (const auto& page : pages) {
    if (!page || page->deletedAt || !page->updatedAt.isBefore(cutoff)) continue;
    // A page whose blocks are all deleted, or that has none, is not listed however old it is.
    const bool hasLiveBlock = std::any_of(page->blocks.begin(), page->blocks.end(),
                                          [](const ScratchpadBlock& b) { return !b.deletedAt; });
    if (hasLiveBlock) kept.push_back(page);
  }
  return sortedBy(std::move(kept), [](const ScratchpadPage& page) { return page.updatedAt; });
}

ProjectActivity WeeklyReview::projectActivity(const ReviewItems& items) {
  ProjectActivity activity;
  noteActivity(items.tasks, activity);
  noteActivity(items.notes, activity);
  noteActivity(items.documents, activity);
  noteActivity(items.events, activity);
  noteActivity(items.pages, activity);
  return activity;
}

DateTime WeeklyReview::endOfDay(const DateTime& now, int days) {
  const DateTimeFields f = now.fields();
  // The day may run past the month's end: 30 January with 3 days asks for day 33, which carries to
  // 2 February.
  return DateTime::local(f.year, f.month, f.day + days, 23, 59);
}

}  // namespace quorvel
