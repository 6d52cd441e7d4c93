#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/document_item.h"
#include "app/models/event_item.h"
#include "app/models/note.h"
#include "app/models/project_item.h"
#include "app/models/scratchpad.h"
#include "app/models/task.h"
#include "app/providers/app_settings_provider.h"

namespace quorvel {

// The sections the review walks, in order.
enum class ReviewSection { overdue, undated, quietProjects, staleScratchpad };
inline constexpr int kReviewSectionCount = 4;

// The latest change among the live items of each project, by project id.
using ProjectActivity = std::map<std::string, DateTime>;

// What the review page reads, as held in memory by the module holders.
struct ReviewItems {
  std::vector<std::shared_ptr<const TaskItem>> tasks;
  std::vector<std::shared_ptr<const Note>> notes;
  std::vector<std::shared_ptr<const DocumentItem>> documents;
  std::vector<std::shared_ptr<const EventItem>> events;
  std::vector<std::shared_ptr<const ScratchpadPage>> pages;
};

// The rules of the weekly review: when it is offered and what each of its sections lists. Pure:
// the inputs are never changed and every list returned is new.
class WeeklyReview {
 public:
  // Sixteen hours after the local midnight that begins the review day.
  static constexpr std::chrono::seconds kWindowOpens{57'600};
  // Fourteen days before now.
  static constexpr std::chrono::seconds kQuietPeriod{1'209'600};

  // Monday = 1 ... Sunday = 7; none for `never`.
  static std::optional<int> weekdayOf(WeeklyReviewDay day);
  // From the review day's window start until the end of the next day, unless a review was finished
  // at or after that start (a review "after now", from a clock turned back, counts as finished).
  static bool isOffered(const std::optional<DateTime>& lastReviewAt, const DateTime& now,
                        WeeklyReviewDay day);

  // Open tasks whose deadline has passed, earliest due first.
  static std::vector<std::shared_ptr<const TaskItem>> overdue(
      const std::vector<std::shared_ptr<const TaskItem>>& tasks, const DateTime& now);
  // Open tasks without a due date, oldest created first.
  static std::vector<std::shared_ptr<const TaskItem>> undated(
      const std::vector<std::shared_ptr<const TaskItem>>& tasks);
  // Projects without a live item changed within the quiet period, by their last activity (their
  // creation when there is none), earliest first.
  static std::vector<std::shared_ptr<const ProjectItem>> quietProjects(
      const ProjectActivity& activity, const DateTime& now,
      const std::vector<std::shared_ptr<const ProjectItem>>& projects);
  // Live pages with live blocks, last changed before the quiet period; oldest change first.
  static std::vector<std::shared_ptr<const ScratchpadPage>> staleScratchpad(
      const std::vector<std::shared_ptr<const ScratchpadPage>>& pages, const DateTime& now);

  // The project activity of the five modules' live items.
  static ProjectActivity projectActivity(const ReviewItems& items);

  // 23:59 local time of the calendar day `days` after the day of `now`, built from calendar
  // fields, so a change of daylight-saving time in between moves nothing.
  static DateTime endOfDay(const DateTime& now, int days = 0);
};

}  // namespace quorvel
