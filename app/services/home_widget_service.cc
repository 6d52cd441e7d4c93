/*
 * Holds the process's one replaceable service and turns a day's snapshot into JSON text. The base
 * publish() encodes and drops the result, and clear() goes through the same virtual call, so an
 * installed replacement receives the wipe too.
 */
#include "app/services/home_widget_service.h"

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

// Made on first use and returned by reference, so that setForTesting() can swap the pointer
// itself.
std::shared_ptr<HomeWidgetService>& current() {
  static std::shared_ptr<HomeWidgetService> service = std::make_shared<HomeWidgetService>();
  return service;
}

}  // namespace

HomeWidgetService& HomeWidgetService::instance() { return *current(); }

std::shared_ptr<HomeWidgetService> HomeWidgetService::setForTesting(
    std::shared_ptr<HomeWidgetService> next) {
  if (!next) next = std::make_shared<HomeWidgetService>();
  // After the swap, next holds the previous service, and the caller decides how long it lives.
  std::swap(current(), next);
  return next;
}

std::string HomeWidgetService::encode(const HomeWidgetSnapshot& snapshot) {
  nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
  for (const HomeWidgetLine& line : snapshot.lines)
    tasks.push_back({{"text", line.text}, {"detail", line.detail}});
  nlohmann::ordered_json json;
  json["v"] = 1;
  json["overdue"] = snapshot.overdue;
  json["overdueLabel"] = snapshot.overdueLabel;
  json["day"] = snapshot.day;
  json["tasks"] = std::move(tasks);
  json["event"] = snapshot.event;
  json["eventDetail"] = snapshot.eventDetail;
  json["eventAt"] = snapshot.eventAt ? snapshot.eventAt->toLocal().toIso8601String() : "";
  // Bytes that are not valid UTF-8 become the replacement character; the default handler would
  // throw. The -1 keeps everything on one line.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

HomeWidgetSnapshot HomeWidgetService::emptySnapshot() {
  HomeWidgetSnapshot snapshot;
  snapshot.day = HomeWidgetSnapshot::dayStamp(DateTime::now());
  return snapshot;
}

// No home-screen panel on this desktop: the summary is encoded and there is nothing to hand it to.
void HomeWidgetService::publish(const HomeWidgetSnapshot& snapshot) {
  try {
    (void)encode(snapshot);
  } catch (...) {
  }
}

}  // namespace quorvel
