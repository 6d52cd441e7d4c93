/*
 * Drives an InvitationsProvider against a scripted HTTP backend and checks its list, its loading
 * and error flags and how often it notifies. A test scripts the next reply, starts a refresh or an
 * answer, and then compares the ids shown. Where the order of replies matters, a HeldReply blocks
 * the backend's answer while the test refreshes again, signs out or answers an invitation. Such a
 * test has to wait until the request has arrived before it scripts the next reply, because the
 * latest script answers whatever comes in.
 */
#include "app/providers/invitations/invitations_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/repositories/invitations_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

json listOf(std::vector<std::string> ids) {
  // An explicit array, so that no ids give an empty list rather than null, which the provider
  // could not read as a list.
  json invitations = json::array();
  for (const auto& id : ids) invitations.push_back({{"id", id}, {"list_name", "List " + id}});
  return {{"invitations", invitations}};
}

// A reply held back by the test until it lets it go: replies then arrive in the order the test
// chooses, not in the order the requests were sent.
class HeldReply {
 public:
  // Blocks the backend's thread that answers the request, not the test. The predicate covers a
  // release that came before the wait as well as spurious wake-ups.
  ScriptedResponse wait(ScriptedResponse response) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return open_; });
    return response;
  }
  // The flag changes under the mutex, so a waiter cannot check it, find it closed and then miss
  // the notification. Once open the gate stays open, so a second hold needs a new HeldReply.
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }
  ~HeldReply() { release(); }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

class InvitationsProviderTest : public MainLoopTest {
 protected:
  void SetUp() override { provider.addListener([this] { ++notified; }); }
  // A test that stops early on a failed assertion may leave a reply blocked. It is let go here,
  // before the members are destroyed, and the main loop then runs what is still queued for it.
  void TearDown() override {
    held.release();
    drainMainLoop();
  }

  // Keeps the provider's order and any duplicates, which the tests compare exactly.
  std::vector<std::string> ids() const {
    std::vector<std::string> shown;
    for (const auto& invitation : provider.invitations()) shown.push_back(invitation.id);
    return shown;
  }
  void answerList(std::vector<std::string> list) {
    backend.on("GET", "/api/sharing/invitations", ScriptedResponse::json(listOf(std::move(list))));
  }
  // The next list request is answered with `list` only once the test releases `held`.
  void holdNextList(std::vector<std::string> list) {
    // The list is captured by value because the handler runs after this function has returned.
    backend.on("GET", "/api/sharing/invitations", [this, list](const RecordedRequest&) {
      return held.wait(ScriptedResponse::json(listOf(list)));
    });
  }
  // Sends a refresh and waits until the backend has it.
  TaskHandle<void> sendRefresh() {
    // Counted beforehand, so that requests sent earlier in the test do not end the wait below at
    // once.
    const size_t before = backend.requestsTo("/api/sharing/invitations").size();
    auto handle = launch(provider.refresh("tok", std::nullopt));
    // Without this wait the test could replace the script before the request arrives, and the
    // refresh would get the reply meant for a later one.
    EXPECT_TRUE(
        runUntil([&] { return backend.requestsTo("/api/sharing/invitations").size() > before; }));
    return handle;
  }

  // Declared before the provider, which needs the backend's address when it is built. Members are
  // destroyed in reverse order, so the provider also goes first.
  FakeBackend backend;
  HeldReply held;
  InvitationsProvider provider{
      std::make_unique<InvitationsRepository>(std::make_unique<BackendApiService>(backend.url("")))};
  int notified = 0;
};

// Surrounding spaces are trimmed from the token, and without a given scheme the header uses
// Bearer.
TEST_F(InvitationsProviderTest, ARefreshLoadsWithTheSessionTokenAndKeepsTheListWhenItFails) {
  answerList({"a", "b"});
  bool loadingSeen = false;
  // The loading flag is up only while the refresh runs and is down again once it has been awaited,
  // so a listener has to catch it on the way.
  provider.addListener([&] { loadingSeen = loadingSeen || provider.isLoading(); });
  awaitTask(provider.refresh(" tok ", std::nullopt));
  EXPECT_TRUE(loadingSeen);
  EXPECT_FALSE(provider.isLoading());
  EXPECT_THAT(ids(), ElementsAre("a", "b"));
  EXPECT_EQ(provider.count(), 2u);
  EXPECT_FALSE(provider.hasError());
  EXPECT_EQ(notified, 2);  // loading, then the list
  EXPECT_EQ(backend.requests().back().header("Authorization"), "Bearer tok");

  // A failure of any kind keeps the list and raises the flag; the next success clears it.
  for (auto failure : {ScriptedResponse::json(json::object(), 500),
                       ScriptedResponse::json({{"invitations", {{{"id", 5}}}}}),
                       ScriptedResponse::text("not json")}) {
    // The three replies fail at different stages: the status, the type of a field, and the parsing
    // of the body. All must end alike, with the old list, the error flag raised and loading
    // finished.
    backend.on("GET", "/api/sharing/invitations", failure);
    awaitTask(provider.refresh("tok", "Token"));
    EXPECT_THAT(ids(), ElementsAre("a", "b"));
    EXPECT_TRUE(provider.hasError());
    EXPECT_FALSE(provider.isLoading());
  }
  EXPECT_EQ(backend.requests().back().header("Authorization"), "Token tok");
  // An empty list in a successful reply is an answer and does replace the old one, unlike a
  // failure.
  answerList({});
  awaitTask(provider.refresh("tok", std::nullopt));
  EXPECT_THAT(ids(), IsEmpty());
  EXPECT_FALSE(provider.hasError());
}

TEST_F(InvitationsProviderTest, SignedOutItEmptiesWithoutARequestAndTheWipeDoesTheSame) {
  answerList({"a"});
  awaitTask(provider.refresh("tok", std::nullopt));
  backend.on("GET", "/api/sharing/invitations", ScriptedResponse::json({}, 500));
  awaitTask(provider.refresh("tok", std::nullopt));
  ASSERT_TRUE(provider.hasError());
  backend.clearRequests();

  // No token and a blank token both count as signed out.
  for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>(" ")}) {
    answerList({"a"});
    awaitTask(provider.refresh("tok", std::nullopt));
    // Reset after the list has loaded, so the single notification expected below belongs to the
    // emptying alone. A refresh that sends a request gives two.
    notified = 0;
    backend.clearRequests();
    awaitTask(provider.refresh(token, std::nullopt));
    EXPECT_THAT(ids(), IsEmpty());
    EXPECT_FALSE(provider.hasError());
    EXPECT_FALSE(provider.isLoading());
    EXPECT_EQ(notified, 1);
    EXPECT_THAT(backend.requests(), IsEmpty());
  }

  // The loop's last script still answers with "a", so there is something to wipe.
  awaitTask(provider.refresh("tok", std::nullopt));
  notified = 0;
  provider.clearLocalData();
  EXPECT_THAT(ids(), IsEmpty());
  EXPECT_EQ(notified, 1);
}

TEST_F(InvitationsProviderTest, OnlyTheLatestRefreshLands) {
  // The first refresh's reply comes after the second one's: the second one's list stays.
  holdNextList({"old"});
  auto first = sendRefresh();
  answerList({"new"});
  // Runs to its end while the first reply is still blocked. Loading is then over, although an
  // older request is open.
  awaitTask(provider.refresh("tok", std::nullopt));
  EXPECT_THAT(ids(), ElementsAre("new"));
  EXPECT_FALSE(provider.isLoading());
  // The overtaken reply arrives last and must change neither the list nor the loading flag.
  held.release();
  ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
  EXPECT_THAT(ids(), ElementsAre("new"));
  EXPECT_FALSE(provider.isLoading());
}

TEST_F(InvitationsProviderTest, AReplyAfterTheSignOutWipeBringsNothingBack) {
  holdNextList({"other-account"});
  auto late = sendRefresh();
  // The wipe ends the loading state at once and makes the request on its way outdated. Otherwise
  // the previous account's invitations would show up after signing out.
  provider.clearLocalData();
  EXPECT_FALSE(provider.isLoading());
  held.release();
  ASSERT_TRUE(runUntil([&] { return late.isDone(); }));
  EXPECT_THAT(ids(), IsEmpty());
  EXPECT_FALSE(provider.isLoading());

  // Nor after a refresh without a token (signed out).
  HeldReply second;
  // Uses a gate of its own, because the fixture's gate was opened above and would let this reply
  // straight through.
  backend.on("GET", "/api/sharing/invitations", [&second](const RecordedRequest&) {
    return second.wait(ScriptedResponse::json(listOf({"other-account"})));
  });
  auto another = sendRefresh();
  // Sends no request but still counts as the newest refresh, which is what makes the waiting one
  // outdated.
  awaitTask(provider.refresh(std::nullopt, std::nullopt));
  second.release();
  ASSERT_TRUE(runUntil([&] { return another.isDone(); }));
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(InvitationsProviderTest, AnAnsweredInvitationIsNotBroughtBackByARefreshOnItsWay) {
  answerList({"a", "b"});
  awaitTask(provider.refresh("tok", std::nullopt));
  backend.on("POST", "/api/sharing/invitations/a/accept", ScriptedResponse::json(json::object()));
  // The server wrote this reply before it knew of the answer, so it still lists "a". Accepting
  // leaves "b", and the late reply may then add "c" without bringing "a" back.
  holdNextList({"a", "b", "c"});
  auto late = sendRefresh();
  EXPECT_TRUE(awaitTask(provider.respond("a", InvitationAnswer::accept, "tok", std::nullopt)));
  EXPECT_THAT(ids(), ElementsAre("b"));
  held.release();
  ASSERT_TRUE(runUntil([&] { return late.isDone(); }));
  // The reply's other news lands; the answered one stays away.
  EXPECT_THAT(ids(), ElementsAre("b", "c"));
}

TEST_F(InvitationsProviderTest, AnAnswerRemovesTheInvitationOnlyWhenTheServerTookIt) {
  // The id "a" appears twice on purpose: a successful answer removes every entry with that id,
  // leaving only "b".
  answerList({"a", "b", "a"});
  awaitTask(provider.refresh("tok", std::nullopt));
  backend.clearRequests();

  // Signed out: no request.
  EXPECT_FALSE(awaitTask(provider.respond("a", InvitationAnswer::accept, "  ", std::nullopt)));
  EXPECT_THAT(backend.requests(), IsEmpty());

  // Refused: the invitation stays and can be answered again.
  backend.on("POST", "/api/sharing/invitations/a/decline",
             ScriptedResponse::json({{"message", "gone"}}, 404));
  // A refused answer changes nothing that is shown, so the listeners must not be called.
  notified = 0;
  EXPECT_FALSE(awaitTask(provider.respond("a", InvitationAnswer::decline, "tok", std::nullopt)));
  EXPECT_THAT(ids(), ElementsAre("a", "b", "a"));
  EXPECT_EQ(notified, 0);

  backend.on("POST", "/api/sharing/invitations/a/decline", ScriptedResponse::json(json::object()));
  EXPECT_TRUE(awaitTask(provider.respond("a", InvitationAnswer::decline, "tok", "Token")));
  EXPECT_THAT(ids(), ElementsAre("b"));
  EXPECT_EQ(notified, 1);
  // No reload.
  EXPECT_THAT(backend.requestsTo("/api/sharing/invitations"), IsEmpty());
  EXPECT_EQ(backend.requests().back().header("Authorization"), "Token tok");
}

}  // namespace
}  // namespace quorvel::testing
