/*
 * Turns widget deep links into navigation. After start, links from the stream go to handle, which
 * has widgetAction parse them and then opens the capture or the today view, or does nothing if the
 * link is not accepted. dispose sets a flag that start and handle both check, and drops the
 * subscription.
 */
#include "app/providers/widget_launch_service.h"

#include <optional>
#include <string>

#include "app/providers/navigation_provider.h"
#include "app/services/desktop/deep_link_stream.h"

namespace quorvel {
namespace {

enum class WidgetAction { today, capture };

char linkAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded, so lower must already be in lower case.
bool linkEqualsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (linkAsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

// Only "quorvel://widget" followed by a path, query or fragment, or nothing; the link comes from
// outside, so anything else, or a link with blanks or control characters, is no link of ours.
std::optional<WidgetAction> widgetAction(std::string_view link) {
  for (char c : link) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  constexpr std::string_view kScheme = "quorvel:";
  if (!linkEqualsLower(link.substr(0, kScheme.size()), kScheme)) return std::nullopt;
  std::string_view rest = link.substr(kScheme.size());
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const size_t hostEnd = rest.find_first_of("/?#");
  if (!linkEqualsLower(rest.substr(0, hostEnd), "widget")) return std::nullopt;
  if (hostEnd == std::string_view::npos) return WidgetAction::today;
  std::string_view path = rest.substr(hostEnd);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) return WidgetAction::today;
  path.remove_prefix(1);
  return path.substr(0, path.find('/')) == "capture" ? WidgetAction::capture : WidgetAction::today;
}

}  // namespace

WidgetLaunchService::WidgetLaunchService(NavigationProvider& navigation, DeepLinkStream* links)
    : navigation_(navigation), links_(links) {}

void WidgetLaunchService::start() {
  // A repeated start while connected is ignored, as a second subscription would replace the first
  // without need.
  if (disposed_ || subscription_.connected() || !links_) return;
  subscription_ = links_->listen([this](const std::string& link) { handle(link); });
}

void WidgetLaunchService::handle(std::string_view link) {
  if (disposed_) return;
  const std::optional<WidgetAction> action = widgetAction(link);
  if (action == WidgetAction::capture) navigation_.openCapture();
  if (action == WidgetAction::today) navigation_.openToday();
}

void WidgetLaunchService::dispose() {
  // The flag also stops direct calls to handle, which do not pass through the subscription.
  disposed_ = true;
  subscription_.disconnect();
}

}  // namespace quorvel
