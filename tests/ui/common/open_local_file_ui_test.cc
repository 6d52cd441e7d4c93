/*
 * Checks what the user is told when a downloaded file is opened outside the application. A fake
 * opener records the path it is handed and keeps the callback, so the test decides when and how
 * the desktop answers. The result is read from the overlay's current snack bar, where no snack bar
 * means that nothing was told. The opening does not finish inside the call, so the tests wait for
 * the callback or the snack bar before they check.
 */
#include "app/ui/components/common/open_local_file.h"

#include <gtkmm.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "tests/support/ui/overlay_window.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using Kind = UrlOpenerFacade::FailureKind;

// Keeps what it is asked; the test answers.
struct FakeOpener : UrlOpenerFacade {
  void openUrl(const std::string&, Done) override {}
  void openFile(const std::string& path, Done done) override {
    paths.push_back(path);
    answer = std::move(done);
  }
  std::vector<std::string> paths;
  // Empty until openFile() is called, so waiting for it to be set is waiting for the handover.
  // Calling it then plays the desktop's reply.
  Done answer;
};

class OpenLocalFileTest : public OverlayWindowTest {
 protected:
  const SnackBar* snack() { return overlay_.snackBars().current(); }
  std::string write(const std::string& name, const std::string& content) {
    const auto path = tempPath() / name;
    // Binary mode keeps the bytes as given. The unnamed stream closes at the end of the statement,
    // so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  CatalogHolder catalog_{"en"};
  std::shared_ptr<FakeOpener> opener_ = std::make_shared<FakeOpener>();
};

TEST_F(OpenLocalFileTest, OutcomesAreToldInASnackBar) {
  const AppLocalizations& l10n = catalog_.l10n();
  struct Case {
    const char* name;
    std::string content;         // none written when the name is empty
    std::optional<Kind> answer;  // the desktop's answer; none: opened
    std::optional<std::string> told;
    bool handedOver;
  };
  // Expected texts come from the same catalog that is passed to openLocalFile(), so a reworded
  // message does not break the table.
  const Case cases[] = {
      {"report.pdf", "%PDF-1.4\n", std::nullopt, std::nullopt, true},
      {"", "", std::nullopt, l10n.documentsExternalOpenMissing(), false},
      {"gone.pdf", "%PDF-1.4\n", Kind::notFound, l10n.documentsExternalOpenMissing(), true},
      {"data.qvx", "\x01\x02", Kind::noApplication, l10n.documentsExternalOpenNoApp(), true},
      {"photo.png", "\x89PNG\r\n", Kind::failed, l10n.documentsExternalOpenFailed(), true},
      // A script that came from elsewhere is not handed to whatever would run it.
      {"setup", "#!/bin/sh\necho pwned\n", std::nullopt, l10n.documentsExternalOpenFailed(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The overlay and the opener are shared by the cases; a leftover callback or snack bar would
    // satisfy the next case's wait at once.
    overlay_.snackBars().clear();
    opener_->paths.clear();
    opener_->answer = nullptr;
    LocalFile file;
    // With an empty name the path stays empty too, the case of a download that has no file.
    if (*c.name) file.path = write(c.name, c.content);
    openLocalFile(pageButton_, file, catalog_, opener_);
    if (c.handedOver) {
      ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(opener_->answer); }));
      EXPECT_EQ(opener_->paths, std::vector<std::string>{file.path});
      if (c.answer) {
        opener_->answer(UrlOpenerFacade::Failure{*c.answer, "no"});
      } else {
        opener_->answer(std::nullopt);
      }
    } else if (c.told) {
      // No callback will come here, so the snack bar itself marks the end of the opening.
      ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
    }
    pumpEvents();
    // Checked after the events have run, so a file handed over late, beside the message, is caught
    // as well.
    EXPECT_EQ(opener_->paths.empty(), !c.handedOver);
    if (c.told) {
      ASSERT_NE(snack(), nullptr);
      EXPECT_EQ(snack()->text, *c.told);
      EXPECT_FALSE(snack()->persist);
      EXPECT_TRUE(snack()->actionLabel.empty());
    } else {
      EXPECT_EQ(snack(), nullptr);
    }
  }
}

TEST_F(OpenLocalFileTest, NothingIsToldWhenTheScreenHasGone) {
  // Not handed to Gtk::manage, because the test deletes it while the opening is still under way.
  auto* screen = new Gtk::Button("screen");
  page_.pack_start(*screen);
  screen->show();
  openLocalFile(*screen, LocalFile{.path = write("late.pdf", "%PDF-1.4\n"), .bytes = std::nullopt},
                catalog_, opener_);
  ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(opener_->answer); }));
  delete screen;
  // The same failure with the screen still there gives a snack bar, as the photo.png case above
  // shows.
  opener_->answer(UrlOpenerFacade::Failure{Kind::failed, "no"});
  pumpEvents();
  EXPECT_EQ(snack(), nullptr);

  // Gone before the type was even checked.
  screen = new Gtk::Button("screen");
  page_.pack_start(*screen);
  opener_->answer = nullptr;
  openLocalFile(*screen, LocalFile{.path = write("run.sh", "echo hi\n"), .bytes = std::nullopt},
                catalog_, opener_);
  delete screen;
  pumpEvents();
  // The wait is expected to run out: a message could arrive from later work, which one round of
  // events might miss.
  EXPECT_FALSE(waitUntil([&] { return snack() != nullptr; }, std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace quorvel::testing
