/*
 * Checks the progress text of the download dialog for several interface languages. The test plays
 * the downloader: a coroutine hands out the dialog's progress callback and then waits on a signal,
 * so the dialog stays in mid-download while its labels are read from the widget tree. The
 * formatting locale is shared state, which the test changes for each case and the fixture puts
 * back.
 */
#include "app/ui/components/common/file_download_dialog.h"

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/bootstrap/formatting_locale.h"
#include "app/common/async/sync_signal.h"
#include "app/l10n/catalog_holder.h"
#include "tests/support/process_locale.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// The labels of each download dialog's content under `root`, the closing ones too.
void collectDialogLabels(Gtk::Widget& root, std::vector<std::vector<std::string>>& out) {
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return;
  if (root.get_name() == "__file_download__") {
    std::vector<std::string>& texts = out.emplace_back();
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    }
    // The search ends at a dialog's container, and just the labels directly inside it are taken.
    return;
  }
  for (Gtk::Widget* child : container->get_children()) collectDialogLabels(*child, out);
}

class FileDownloadDialogTest : public OverlayWindowTest {
 protected:
  void TearDown() override {
    // Restored here rather than at the end of the test, so it also happens when an ASSERT ends the
    // test early.
    setFormattingLocale(previousFormatting_);
    OverlayWindowTest::TearDown();
  }

  // The texts of the dialog's labels after the download of `fileName` reported `received` of
  // `total` bytes.
  std::vector<std::string> labelsAt(const std::string& fileName, int64_t received, int64_t total) {
    SyncSignal finish;
    DownloadProgress report;
    auto handle = showFileDownloadDialog(
        pageButton_, fileName, nullptr, catalog_,
        [&report, finish](DownloadCancellationTest,
                          DownloadProgress progress) -> Task<std::optional<LocalFile>> {
          report = std::move(progress);
          // This copy lives in the coroutine's frame. A capture belongs to the lambda object,
          // which may be gone by the time the coroutine resumes.
          SyncSignal done = finish;
          co_await done;
          co_return std::nullopt;
        },
        {});
    pumpEvents();
    if (report) report(received, total);
    std::vector<std::vector<std::string>> dialogs;
    collectDialogLabels(overlay_, dialogs);
    // The labels were copied out before the dialog closes. Setting the signal and pumping then
    // lets the coroutine return while `report`, which it holds by reference, still exists.
    handle->close(std::nullopt);
    finish.set();
    pumpEvents();
    // Earlier dialogs may still be fading out.
    for (const auto& texts : dialogs) {
      // Dialogs are told apart by their first label, the file name, which is why each case
      // downloads a file of another name.
      if (!texts.empty() && texts.front() == fileName) return texts;
    }
    return {};
  }

  CatalogHolder catalog_{"en"};
  std::string previousFormatting_ = formattingLocale();
};

// The share takes the form of the interface language ("42 %" in German), not the desktop's locale.
TEST_F(FileDownloadDialogTest, ProgressIsAShareInTheInterfaceLanguagesForm) {
  ScopedProcessLocale locale;
  ASSERT_EQ(locale.problem(), "");
  // 420 of 1000 bytes is 42 %; German and French put a no-break space before the sign.
  const std::pair<const char*, const char*> cases[] = {
      {"en", "42%"}, {"de", "42\u00A0%"}, {"fr", "42\u00A0%"}, {"it", "42%"}};
  for (const auto& [language, text] : cases) {
    setFormattingLocale(language);
    const std::string file = std::string("plan-") + language + ".pdf";
    EXPECT_EQ(labelsAt(file, 420, 1000), (std::vector<std::string>{file, text}));
  }
  setFormattingLocale("en");
  // 999 of 1000 is 99.9 %, which rounding would turn into 100%, so the share has to be cut down to
  // the whole percent.
  EXPECT_EQ(labelsAt("almost.pdf", 999, 1000), (std::vector<std::string>{"almost.pdf", "99%"}))
      << "never done before it is";
}

}  // namespace
}  // namespace quorvel::testing
