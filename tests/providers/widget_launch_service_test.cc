/*
 * Checks how links opened on the desktop become requests to show today or to capture. A link
 * reaches WidgetLaunchService either directly through handle() or from FakeLaunch by way of a
 * DeepLinkStream once start() has been called. The service raises the request on the
 * NavigationProvider, where raised() takes it off again. The later tests cover the order of
 * events: links before the start, two services on one stream, and calls after dispose().
 */
#include "app/providers/widget_launch_service.h"

#include <gtest/gtest.h>

#include "app/providers/navigation_provider.h"
#include "app/services/desktop/deep_link_stream.h"
#include "toolkit/facades/launch_facade.h"

namespace quorvel::testing::widget_launch_service_test {
namespace {

// The desktop's side as the launch plugin behaves: addresses before a handler wait for the
// first one, once.
class FakeLaunch final : public LaunchFacade {
 public:
  std::vector<std::string> arguments() const override { return {}; }
  void setOpenUrisHandler(std::function<void(const std::vector<std::string>&)> next) override {
    handler = std::move(next);
    // The waiting links are taken out before the handler runs, so setting a handler again, even
    // from inside that call, doesn't deliver them twice.
    if (handler && !pending.empty()) handler(std::exchange(pending, {}));
  }
  void open(std::vector<std::string> links) {
    if (handler) return handler(links);
    pending.insert(pending.end(), links.begin(), links.end());
  }
  std::function<void(const std::vector<std::string>&)> handler;
  std::vector<std::string> pending;
};

enum class Raised { nothing, today, capture };

// Takes both requests before comparing them, so nothing is left over for the next check. At most
// one may be raised by a link; both at once fail the test.
Raised raised(NavigationProvider& navigation) {
  const bool today = navigation.consumePendingToday();
  const bool capture = navigation.consumePendingCapture();
  if (today && capture) ADD_FAILURE() << "both requests raised";
  return capture ? Raised::capture : today ? Raised::today : Raised::nothing;
}

TEST(WidgetLaunchServiceTest, TurnsOnlyItsOwnLinksIntoRequests) {
  struct Case {
    const char* link;
    Raised expected;
  };
  // The scheme and host match in any letter case, the path only as written. Query and fragment are
  // ignored, as is one slash at the end. Any other path under the widget host falls back to today,
  // while a user name, a port or another host raises nothing. A raw blank or line break rejects
  // the whole link.
  const std::vector<Case> cases = {
      {"quorvel://widget/capture", Raised::capture},
      {"quorvel://widget/capture?from=panel#top", Raised::capture},
      {"quorvel://widget/capture/", Raised::capture},
      {"QUORVEL://WIDGET/capture", Raised::capture},
      {"Quorvel://Widget/capture", Raised::capture},
      {"quorvel://widget/today", Raised::today},
      {"quorvel://WIDGET/today", Raised::today},
      {"quorvel://widget", Raised::today},
      {"quorvel://widget/", Raised::today},
      {"quorvel://widget?x=capture", Raised::today},
      {"quorvel://widget#capture", Raised::today},
      {"quorvel://widget/CAPTURE", Raised::today},
      {"quorvel://widget//capture", Raised::today},
      {"quorvel://widget/other", Raised::today},
      {"quorvel://other/capture", Raised::nothing},
      {"quorvel://widgets/capture", Raised::nothing},
      {"quorvel://user@widget/capture", Raised::nothing},
      {"quorvel://widget:80/capture", Raised::nothing},
      {"quorvel:///capture", Raised::nothing},
      {"quorvel:widget/capture", Raised::nothing},
      {"https://widget/capture", Raised::nothing},
      {"file:///widget/capture", Raised::nothing},
      {"quorvel2://widget/capture", Raised::nothing},
      {"quorvel://widget/capture with blanks", Raised::nothing},
      {"quorvel://widget/\ncapture", Raised::nothing},
      {"", Raised::nothing},
      {"quorvel", Raised::nothing},
  };
  NavigationProvider navigation;
  // Without a stream the service hears nothing by itself, but handle() still works.
  WidgetLaunchService service(navigation, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    service.handle(c.link);
    EXPECT_EQ(raised(navigation), c.expected);
  }

  service.dispose();
  // dispose() also silences direct calls to handle(), not only the stream.
  service.handle("quorvel://widget/capture");
  service.handle("quorvel://widget/today");
  EXPECT_EQ(raised(navigation), Raised::nothing);
}

TEST(WidgetLaunchServiceTest, ALinkFromBeforeTheStartIsHandledOnceAndNothingAfterDispose) {
  auto launch = std::make_shared<FakeLaunch>();
  DeepLinkStream links(launch);
  NavigationProvider navigation;
  int notified = 0;
  auto counting = navigation.addListener([&] { ++notified; });

  // The link the application was started with.
  launch->open({"quorvel://widget/capture"});
  // Building the service handles nothing yet; the waiting link is taken at start(). The second
  // start() adds no second listener, so the count stays at 1.
  WidgetLaunchService service(navigation, &links);
  EXPECT_EQ(notified, 0);
  service.start();
  service.start();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(raised(navigation), Raised::capture);

  // A later launch's links arrive while it listens.
  launch->open({"https://example.com/", "quorvel://widget/today"});
  // Two links arrive but only the widget one raises a request, so the count goes from 1 to 2.
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(raised(navigation), Raised::today);

  // A second service (the next main view) takes nothing that was already handled, and the first
  // one's end leaves the second listening.
  WidgetLaunchService next(navigation, &links);
  next.start();
  EXPECT_EQ(notified, 2);
  service.dispose();
  // With the first service disposed, one link raises the count by exactly one, from 2 to 3.
  launch->open({"quorvel://widget/capture"});
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(raised(navigation), Raised::capture);

  next.dispose();
  // dispose() is final: a later start() doesn't listen again, so the next link leaves the count at
  // 3.
  next.start();
  launch->open({"quorvel://widget/capture"});
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(raised(navigation), Raised::nothing);
}

TEST(WidgetLaunchServiceTest, WithoutADesktopThatPassesLinksStartingListensToNothing) {
  // With no launch facade behind it the stream has no source of links; start() must cope with that
  // and leave handle() usable.
  DeepLinkStream links(nullptr);
  NavigationProvider navigation;
  WidgetLaunchService service(navigation, &links);
  service.start();
  service.handle("quorvel://widget/capture");
  EXPECT_EQ(raised(navigation), Raised::capture);
}

}  // namespace
}  // namespace quorvel::testing::widget_launch_service_test
