/*
 * Drives a note export through a real overlay window with only the file chooser faked. A test sets
 * the path the fake will answer with, then run() starts the export, picks or dismisses the format
 * dialog and waits for the task to end. Afterwards the test looks at the options the chooser was
 * asked with, the file on disk and the snack bar. The answer must be set before run(), since the
 * export is over when run() returns.
 */
#include <gtkmm.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "app/common/async/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/notes/note_export_flow.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing::note_export_flow_test {
namespace {

using namespace quorvel::ui;

// Answers with the given path (none: cancelled), later from the main loop like a real chooser.
class FakeFileDialog : public FileDialogFacade {
 public:
  std::optional<std::string> answer;
  // Stays empty until saveFile() is called, which is how a test tells that the chooser was never
  // reached.
  std::optional<SaveFileOptions> asked;
  void openFiles(const OpenFileOptions&, std::function<void(std::vector<std::string>)>) override {}
  void saveFile(const SaveFileOptions& options,
                std::function<void(std::optional<std::string>)> done) override {
    asked = options;
    // `answer` is read when the timer fires, not when the chooser is asked. The callback holds a
    // bare `this`, so the fake must outlive the 10 ms wait; run() sees to that by waiting for the
    // task.
    Glib::signal_timeout().connect_once([this, done] { done(answer); }, 10);
  }
};

constexpr const char* kBody =
    R"([{"insert":"Milk","attributes":{"b":true}},{"insert":"\n","attributes":{"block":"ul"}}])";

class NoteExportFlowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_.add(overlay_);
    overlay_.pushRoute(page_);
    ASSERT_TRUE(showAndWait(window_));
    dialog_ = std::make_shared<FakeFileDialog>();
  }

  // Starts the export and answers the format dialog with the row named `choice` (none: dismiss).
  void run(const std::string& title, std::optional<std::string> choice) {
    auto handle = launch(exportNote(page_, alive_, dialog_, l10n_, kBody, title));
    // A failed ASSERT here leaves only run(), not the test that called it, so the checks after the
    // call still execute.
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
    auto* route = dynamic_cast<ModalRoute*>(overlay_.topModal());
    ASSERT_NE(route, nullptr);
    if (choice) {
      Gtk::Button* row = findButton(route->content(), *choice);
      ASSERT_NE(row, nullptr) << *choice;
      row->clicked();
    } else {
      route->barrierTapped();
    }
    ASSERT_TRUE(waitUntil([&] { return handle.isDone(); }));
    pumpEvents();
  }

  // Depth first, and the first match wins. A button with another name is itself a container, so
  // its children are searched too.
  static Gtk::Button* findButton(Gtk::Widget& widget, const std::string& name) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button && accessibleName(*button) == name) {
      return button;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (Gtk::Button* found = findButton(*child, name)) return found;
      }
    }
    return nullptr;
  }

  std::string snackText() {
    auto* bar = overlay_.snackBars().current();
    return bar ? bar->text : "";
  }

  // A file that cannot be opened reads as an empty string, so a missing export fails the
  // comparison instead of throwing.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  AppLocalizations l10n_ = *AppLocalizations::forLanguageCode("en");
  Gtk::Window window_;
  AppOverlay overlay_;
  Gtk::Box page_;
  AliveToken alive_;
  std::shared_ptr<FakeFileDialog> dialog_;
};

TEST_F(NoteExportFlowTest, SavesMarkdownUnderTheTitle) {
  auto path = tempPath() / "out.md";
  // The old content has 24 bytes and the export 21, so a write that did not truncate would leave a
  // tail that the comparison catches.
  std::ofstream(path) << "older and longer content";
  dialog_->answer = path.string();
  run("a/b: c?", "Markdown (.md)");
  ASSERT_TRUE(dialog_->asked);
  EXPECT_EQ(dialog_->asked->suggestedName, "a-b- c-.md");
  EXPECT_EQ(read(path), "# a/b: c?\n\n- **Milk**");
  EXPECT_EQ(snackText(), "Exported");
}

TEST_F(NoteExportFlowTest, SavesThePdfAndFallsBackToUntitled) {
  auto path = tempPath() / "out.pdf";
  dialog_->answer = path.string();
  run("  ", "PDF");
  ASSERT_TRUE(dialog_->asked);
  EXPECT_EQ(dialog_->asked->suggestedName, "Untitled.pdf");
  EXPECT_EQ(read(path).substr(0, 5), "%PDF-");
  EXPECT_EQ(snackText(), "Exported");
}

// An export is the user's own file where they chose to put it: it takes their umask, not the
// private mode of the application's data.
TEST_F(NoteExportFlowTest, AnExportTakesTheUsersUmask) {
  // The expected modes are 0644, 0600 and 0664. Each mask gets a file name of its own, so the mode
  // comes from creating the file and not from an earlier round.
  for (mode_t mask : {mode_t{0022}, mode_t{0077}, mode_t{0002}}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is put back straight after the export, before
    // any check can leave the test.
    const mode_t saved = ::umask(mask);
    auto path = tempPath() / ("umask" + std::to_string(mask) + ".md");
    dialog_->answer = path.string();
    run("Note", "Markdown (.md)");
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(NoteExportFlowTest, DismissingEitherDialogSaysNothing) {
  run("Note", std::nullopt);
  EXPECT_FALSE(dialog_->asked);
  EXPECT_EQ(snackText(), "");

  dialog_->answer = std::nullopt;
  run("Note", "PDF");
  EXPECT_TRUE(dialog_->asked);
  EXPECT_EQ(snackText(), "");
}

TEST_F(NoteExportFlowTest, AFailedWriteIsReportedAndLeavesNoFile) {
  // The directory "missing" is never created, so opening the file for writing fails.
  auto path = tempPath() / "missing" / "out.md";
  dialog_->answer = path.string();
  run("Note", "Markdown (.md)");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(snackText(), "Could not export this note.");
}

}  // namespace
}  // namespace quorvel::testing::note_export_flow_test
