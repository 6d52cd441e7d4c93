#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"

namespace quorvel {

struct EventItem;
struct TaskItem;

// One task of the summary: its text and a time or date label (possibly empty).
struct HomeWidgetLine {
  std::string text;
  std::string detail;

  friend bool operator==(const HomeWidgetLine&, const HomeWidgetLine&) = default;
};

// The day's summary for a home-screen panel: today's open tasks, the overdue count and the next
// event, recomputed from the holders' lists on every build.
struct HomeWidgetSnapshot {
  static constexpr size_t kMaxLines = 4;

  std::vector<HomeWidgetLine> lines;
  int overdue = 0;
  // Empty when nothing is overdue.
  std::string overdueLabel;
  std::string event;
  std::string eventDetail;
  std::optional<DateTime> eventAt;
  // dayStamp of the day it was made.
  std::string day;

  // Open tasks due before tomorrow (overdue ones too) by due date, importance (highest first) and
  // id; the event not yet ended that starts first. `overdueLabel` turns the count into its text;
  // without it, or when it gives nothing, the label stays empty.
  static HomeWidgetSnapshot build(const std::vector<std::shared_ptr<const EventItem>>& events,
                                  const std::function<std::string(int count)>& overdueLabel,
                                  const std::vector<std::shared_ptr<const TaskItem>>& tasks,
                                  const DateTime& now = DateTime::now());

  // The locked form: the lock text as the only line and no event; the counts and day stay.
  HomeWidgetSnapshot redacted(std::string lockText) const;

  // "YYYY-MM-DD" of the date.
  static std::string dayStamp(const DateTime& date);

  friend bool operator==(const HomeWidgetSnapshot&, const HomeWidgetSnapshot&) = default;
};

}  // namespace quorvel
