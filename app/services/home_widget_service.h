#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct EventItem;
struct TaskItem;

// What the day's summary for a home-screen panel is made from: every live task and event, the
// overdue label of a count, and the text that replaces the summary while the app lock guards it.
struct HomeWidgetSource {
  std::vector<std::shared_ptr<const TaskItem>> tasks;
  std::vector<std::shared_ptr<const EventItem>> events;
  std::function<std::string(int count)> overdueLabel;
  std::optional<std::string> lockedText;
};

// Hands the day's summary to the desktop's home-screen panel. This platform has none: publishing
// is accepted and goes nowhere, and nothing is stored. Never fails to its caller.
class HomeWidgetService {
 public:
  virtual ~HomeWidgetService() = default;

  // The process's service.
  static HomeWidgetService& instance();
  // Tests install their own; null restores the platform's. Returns the previous one.
  static std::shared_ptr<HomeWidgetService> setForTesting(std::shared_ptr<HomeWidgetService> next);

  virtual void publish(const HomeWidgetSource& source);
};

}  // namespace quorvel
