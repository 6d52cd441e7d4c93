/*
 * Checks InvitationsRepository over HTTP against a fake backend: loading the pending list, then
 * accepting or declining an invitation. Loading skips elements without a usable id but fails as a
 * whole on a field of the wrong type. The fixture also records the tokens passed to the
 * unauthorized hook, which a 401 reply triggers.
 */
#include "app/repositories/invitations_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The hook is static and so shared beyond this fixture. It is set for each test and captures this,
// so it must not outlive the object.
class InvitationsRepositoryTest : public MainLoopTest {
 protected:
  void SetUp() override {
    BackendApiService::unauthorizedTokenHook = [this](const std::string& token) {
      revoked.push_back(token);
    };
  }
  void TearDown() override {
    // Lets calls still queued on the main loop run while the hook and revoked exist, and only then
    // is the hook taken away.
    drainMainLoop();
    BackendApiService::unauthorizedTokenHook = nullptr;
  }

  std::vector<PendingInvitation> pendingFor(const json& reply) {
    backend.on("GET", "/api/sharing/invitations", ScriptedResponse::json(reply));
    return awaitTask(repository.pending("tok", "Bearer"));
  }
  std::vector<std::string> idsFor(const json& reply) {
    std::vector<std::string> ids;
    for (const auto& invitation : pendingFor(reply)) ids.push_back(invitation.id);
    return ids;
  }

  FakeBackend backend;
  // This base already ends in "api/", yet the requests arrive under a single /api/.
  InvitationsRepository repository{std::make_unique<BackendApiService>(backend.url("api/"))};
  std::vector<std::string> revoked;
};

TEST_F(InvitationsRepositoryTest, ReadsTheListInTheServersOrderTrimmingEveryText) {
  auto invitations = pendingFor(
      {{"invitations",
        {{{"id", " inv-1 "},
          {"module", "notes"},
          {"list_name", " Recipes "},
          {"inviter_name", "  "},
          {"inviter_email", " bo@example.com "},
          {"expires_at", "2024-02-01T00:00:00Z"}},
         {{"id", "inv-2"}, {"module", nullptr}, {"list_name", nullptr}}}}});
  ASSERT_EQ(invitations.size(), 2u);
  // The inviter name of two spaces becomes empty, like the null and absent fields of the second
  // invitation.
  EXPECT_EQ(invitations[0], (PendingInvitation{"inv-1", "notes", "Recipes", "", "bo@example.com"}));
  // A blank inviter name gives way to the e-mail.
  EXPECT_EQ(invitations[0].inviterLabel(), "bo@example.com");
  EXPECT_EQ(invitations[1], (PendingInvitation{"inv-2", "", "", "", ""}));
  auto request = backend.requestsTo("/api/sharing/invitations").back();
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
}

TEST_F(InvitationsRepositoryTest, RepliesWithoutAnArrayGiveNoneAndOddElementsAreSkipped) {
  struct Case {
    const char* what;
    json reply;
    std::vector<std::string> ids;
  };
  // In nlohmann::json, braces holding nothing but pairs that start with a text build an object,
  // any others an array. That is why the case "an object" holds no list.
  const std::vector<Case> cases = {
      {"no key", json::object(), {}},
      {"null", {{"invitations", nullptr}}, {}},
      {"an object", {{"invitations", {{"id", "inv-1"}}}}, {}},
      {"a text", {{"invitations", "inv-1"}}, {}},
      {"non-objects skipped",
       {{"invitations", json::array({1, "x", nullptr, json::array(), {{"id", "a"}}})}},
       {"a"}},
      {"missing and blank ids skipped",
       {{"invitations", {{{"module", "tasks"}}, {{"id", " \t"}}, {{"id", "b"}}, {{"id", nullptr}},
                         {{"id", "c"}}}}},
       {"b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(idsFor(c.reply), c.ids);
  }
}

// The faulty element follows a good one, so the error shows that no partial list is returned. This
// is stricter than for a null or blank id, which just skips its element.
TEST_F(InvitationsRepositoryTest, AFieldOfAnotherTypeFailsTheWholeLoad) {
  for (const char* field : {"id", "module", "list_name", "inviter_name", "inviter_email",
                            "expires_at"}) {
    SCOPED_TRACE(field);
    json bad = {{"id", "inv-2"}};
    bad[field] = field == std::string("inviter_name") ? json(true) : json(7);
    backend.on("GET", "/api/sharing/invitations",
               ScriptedResponse::json({{"invitations", {{{"id", "inv-1"}}, bad}}}));
    try {
      awaitTask(repository.pending("tok", "Bearer"));
      // Unlike FAIL, this does not leave the test, so the remaining fields are still tried.
      ADD_FAILURE() << "the load did not fail";
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.key(), "invalidBackendResponse");
    }
  }
}

// The id must stay one path segment, so "/", "?" and "#" are encoded. The dots of ".." are too,
// since a bare ".." means the parent path.
TEST_F(InvitationsRepositoryTest, AnswersPostAnEmptyObjectWithTheIdAsOneEncodedSegment) {
  // An empty, non-JSON body with status 200 is enough for an answer to succeed.
  backend.on("POST", "/api/sharing/invitations/*", ScriptedResponse::text("", 200, "text/plain"));
  struct Case {
    std::string id;
    bool accept;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"inv-1", true, "/api/sharing/invitations/inv-1/accept"},
      {"inv-1", false, "/api/sharing/invitations/inv-1/decline"},
      {"a/b?c#d", true, "/api/sharing/invitations/a%2Fb%3Fc%23d/accept"},
      {"..", false, "/api/sharing/invitations/%2E%2E/decline"},
      {"x y%", true, "/api/sharing/invitations/x%20y%25/accept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Leaves the log with this round's request alone, which the count below relies on.
    backend.clearRequests();
    if (c.accept) {
      awaitTask(repository.accept(c.id, "tok", "Token"));
    } else {
      awaitTask(repository.decline(c.id, "tok", "Token"));
    }
    auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[0].header("Authorization"), "Token tok");
  }
}

TEST_F(InvitationsRepositoryTest, RefusalsFailAndA401EndsTheSession) {
  // A reply that is not an object is no answer.
  backend.on("POST", "/api/sharing/invitations/inv-1/accept", ScriptedResponse::json({1, 2}));
  EXPECT_THROW(awaitTask(repository.accept("inv-1", "tok", "Bearer")), CommonRepositoryException);
  backend.on("POST", "/api/sharing/invitations/inv-1/decline",
             ScriptedResponse::json({{"message_key", "invitationExpired"}}, 410));
  try {
    awaitTask(repository.decline("inv-1", "tok", "Bearer"));
    ADD_FAILURE() << "the answer did not fail";
  } catch (const CommonRepositoryException& error) {
    // The key comes from message_key in the error body.
    EXPECT_EQ(error.key(), "invitationExpired");
  }
  // Neither a malformed reply nor a 410 reports the token as revoked.
  EXPECT_THAT(revoked, IsEmpty());

  backend.on("GET", "/api/sharing/invitations", ScriptedResponse::json(json::object(), 401));
  EXPECT_THROW(awaitTask(repository.pending("tok", "Bearer")), CommonRepositoryException);
  // The hook is called through the main loop after the exception, so the test has to wait for it.
  ASSERT_TRUE(runUntil([&] { return !revoked.empty(); }));
  EXPECT_THAT(revoked, ElementsAre("tok"));
}

}  // namespace
}  // namespace quorvel::testing
