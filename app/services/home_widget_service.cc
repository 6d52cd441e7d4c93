#include "app/services/home_widget_service.h"

namespace quorvel {

namespace {

std::shared_ptr<HomeWidgetService>& current() {
  static std::shared_ptr<HomeWidgetService> service = std::make_shared<HomeWidgetService>();
  return service;
}

}  // namespace

HomeWidgetService& HomeWidgetService::instance() { return *current(); }

std::shared_ptr<HomeWidgetService> HomeWidgetService::setForTesting(
    std::shared_ptr<HomeWidgetService> next) {
  if (!next) next = std::make_shared<HomeWidgetService>();
  std::swap(current(), next);
  return next;
}

// No home-screen panel on this desktop: there is nothing to hand the summary to.
void HomeWidgetService::publish(const HomeWidgetSource&) {}

}  // namespace quorvel
