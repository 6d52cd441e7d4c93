/*
 * Asks the URL opener for targets it must refuse and checks the kind and message of each failure.
 * Files and addresses share one callback. It may run only after the call has returned, so the test
 * checks that it has not run, then waits for it.
 */
#include <optional>
#include <string>

#include "plugins/url_opener/url_opener_plugin.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::testing {
namespace {

class UrlOpenerPluginTest : public PluginTest {};

TEST_F(UrlOpenerPluginTest, RefusesWhatItCannotOpenWithAnErrorOnTheMainLoop) {
  auto opener = registerPlugin<UrlOpenerFacade>(registerUrlOpenerPlugin);
  ASSERT_NE(opener, nullptr);
  writeFile(tempPath() / "present.txt", "x");
  using Kind = UrlOpenerFacade::FailureKind;
  struct Case {
    bool file;
    std::string target;
    std::string error;
    Kind kind;
  };
  // A target without a scheme, or a path that does not start at the root, counts as failed by its
  // form; notFound is kept for an absolute path with nothing behind it.
  const Case cases[] = {
      {false, "example.com/page", "not an absolute address", Kind::failed},
      {false, "", "not an absolute address", Kind::failed},
      {true, "relative/file.txt", "not an absolute path", Kind::failed},
      {true, (tempPath() / "missing.txt").string(), "no such file", Kind::notFound},
      // No handler is installed for this scheme here.
      {false, "quorvel-none-such:thing", "", Kind::noApplication},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Fresh for each case, so an answer to an earlier target cannot satisfy the wait.
    bool called = false;
    std::optional<UrlOpenerFacade::Failure> error;
    auto done = [&](std::optional<UrlOpenerFacade::Failure> e) {
      called = true;
      error = std::move(e);
    };
    if (c.file) {
      opener->openFile(c.target, done);
    } else {
      opener->openUrl(c.target, done);
    }
    EXPECT_FALSE(called) << "answers later, never inside the call";
    ASSERT_TRUE(waitUntil([&] { return called; }));
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find(c.error), std::string::npos) << error->message;
    EXPECT_EQ(error->kind, c.kind) << error->message;
  }
}

}  // namespace
}  // namespace quorvel::testing
