#pragma once

#include <memory>
#include <string>

#include "app/services/home_widget_snapshot.h"

namespace quorvel {

// Hands the day's summary to the desktop's home-screen panel. This platform has none: publishing
// encodes the summary and it goes nowhere, and nothing is stored. Never fails to its caller.
class HomeWidgetService {
 public:
  virtual ~HomeWidgetService() = default;

  // The process's service.
  static HomeWidgetService& instance();
  // Tests install their own; null restores the platform's. Returns the previous one.
  static std::shared_ptr<HomeWidgetService> setForTesting(std::shared_ptr<HomeWidgetService> next);

  // One JSON object, keys in the order the panel reads them; the event's start as local time
  // without a zone, the empty text without an event.
  static std::string encode(const HomeWidgetSnapshot& snapshot);
  // Nothing to show, made today.
  static HomeWidgetSnapshot emptySnapshot();

  virtual void publish(const HomeWidgetSnapshot& snapshot);
  // The sign-out wipe: the panel is left with the empty summary.
  void clear() { publish(emptySnapshot()); }
};

}  // namespace quorvel
