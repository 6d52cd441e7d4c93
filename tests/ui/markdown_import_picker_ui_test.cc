/*
 * Checks the Markdown import picker against a chooser that answers with preset paths. Each case
 * writes its files to the temporary directory, launches the picker over a page in a shown overlay
 * window and runs the main loop until the task is done. The outcome is read from the returned note
 * and from the overlay's snack bar text: a good pick gives a note and no text, a cancelled, double
 * or empty pick gives neither, and a failed read gives only the failure text.
 */
#include <gtkmm.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/notes/markdown_import_picker.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// Answers with the given paths (none: cancelled), later from the main loop like a real chooser.
class FakeFileDialog : public FileDialogFacade {
 public:
  std::vector<std::string> answer;
  OpenFileOptions asked;
  void openFiles(const OpenFileOptions& options,
                 std::function<void(std::vector<std::string>)> done) override {
    asked = options;
    // The timer fires after this call has returned, so `done` is captured by value, and the dialog
    // must outlive the 10 ms; pick() holds it until the task is done.
    Glib::signal_timeout().connect_once([this, done] { done(answer); }, 10);
  }
  void saveFile(const SaveFileOptions&, std::function<void(std::optional<std::string>)>) override {}
};

class MarkdownImportPickerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_.add(overlay_);
    overlay_.pushRoute(page_);
    ASSERT_TRUE(showAndWait(window_));
  }

  std::string file(const std::string& name, const std::string& bytes) {
    auto path = tempPath() / name;
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Runs the picker to its end.
  std::optional<MarkdownNote> pick(std::shared_ptr<FakeFileDialog> dialog) {
    auto handle = launch(pickMarkdownNote(page_, alive_, dialog, l10n_));
    EXPECT_TRUE(waitUntil([&] { return handle.isDone(); }));
    return handle.get();
  }

  std::string snackText() const {
    // An empty result stands for no bar as well as for a bar without text.
    auto* bar = const_cast<AppOverlay&>(overlay_).snackBars().current();
    return bar ? bar->text : "";
  }

  AppLocalizations l10n_ = *AppLocalizations::forLanguageCode("en");
  Gtk::Window window_;
  AppOverlay overlay_;
  Gtk::Box page_;
  AliveToken alive_;
};

TEST_F(MarkdownImportPickerTest, ReadsThePickedFileAsANote) {
  auto dialog = std::make_shared<FakeFileDialog>();
  dialog->answer = {file("Groceries.md", "Buy:\r\n- [x] milk\r\n")};
  auto note = pick(dialog);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "Groceries");
  // "\r\n" becomes a single "\n", and the checkbox is an attribute of the newline that ends its
  // line, not of the text "milk".
  EXPECT_EQ(note->contentJson,
            R"([{"insert":"Buy:"},{"insert":"\n"},{"insert":"milk"},)"
            R"({"insert":"\n","attributes":{"block":"cl","checked":true}},{"insert":"\n"}])");
  ASSERT_EQ(dialog->asked.filters.size(), 1u);
  EXPECT_EQ(dialog->asked.filters[0].patterns,
            (std::vector<std::string>{"*.md", "*.markdown", "*.txt"}));
  EXPECT_EQ(snackText(), "");
}

TEST_F(MarkdownImportPickerTest, CancelledEmptyAndUnreadablePicks) {
  struct Case {
    std::vector<std::string> answer;
    std::string snack;
  };
  // In order: cancelled, two files at once, an empty file, a lone 0xE9 byte that is not valid
  // UTF-8, and a path with no file.
  const std::vector<Case> cases = {
      {{}, ""},
      {{file("a.md", "x"), file("b.md", "y")}, ""},
      {{file("empty.md", "")}, ""},
      {{file("latin1.txt", "caf\xE9")}, l10n_.noteImportFailed()},
      {{(tempPath() / "missing.md").string()}, l10n_.noteImportFailed()},
  };
  for (const Case& c : cases) {
    // The last two cases expect the same text, so a bar left by one would let the next pass.
    overlay_.snackBars().clear();
    auto dialog = std::make_shared<FakeFileDialog>();
    dialog->answer = c.answer;
    EXPECT_FALSE(pick(dialog));
    EXPECT_EQ(snackText(), c.snack);
  }
  overlay_.snackBars().clear();
  auto none = launch(pickMarkdownNote(page_, alive_, nullptr, l10n_));
  ASSERT_TRUE(waitUntil([&] { return none.isDone(); }));
  EXPECT_FALSE(none.get());
  EXPECT_EQ(snackText(), l10n_.noteImportFailed());
}

}  // namespace
}  // namespace quorvel::testing
