/*
 * Drives the file download dialog with a download that moves only when the test says so. open()
 * shows the dialog and hands it feed(), a coroutine waiting on FakeDownload::next; a chunk() wakes
 * it to fail, to notice a cancel, or to report 100 more bytes and perhaps finish. The dialog's
 * result lands in a shared Answer, so a test can check what is shown on the way as well as the
 * outcome. open() has to come first, since the helpers read the top modal and chunk() needs a
 * coroutine already waiting.
 */
#include "app/ui/components/sheets/file_download_dialog.h"

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/common/async/sync_signal.h"
#include "app/common/common_repository_exception.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// A download the test feeds one chunk of 100 bytes at a time.
struct FakeDownload {
  std::optional<int64_t> total;
  // Bytes after which feed() returns the file; 300 means the third chunk ends it. Kept apart from
  // total, so a test can withhold the length and still have the download end.
  int64_t size = 300;
  int64_t received = 0;
  bool started = false;
  std::optional<int> failWithStatus;  // the next chunk fails with this status (0: no status)
  SyncSignal next;

  // The fresh signal goes in before the old one is set: feed() may resume inside set(), loop round
  // and copy next, and must then find one that is still unset. The tests read status() right after
  // this call without pumping events, so they count on that immediate run.
  void chunk() {
    SyncSignal arrived = std::exchange(next, SyncSignal());
    arrived.set();
  }
};

// Owns its share of the download through the by-value parameter, so the coroutine can outlive the
// fixture's pointer to it. After a wake it looks at failure first, then at cancelling, and only
// then counts the chunk.
Task<std::optional<LocalFile>> feed(std::shared_ptr<FakeDownload> download,
                                    DownloadCancellationTest isCancelled,
                                    DownloadProgress onProgress) {
  download->started = true;
  for (;;) {
    // A copy, because chunk() swaps the member out while this one is being awaited.
    SyncSignal next = download->next;
    co_await next;
    if (download->failWithStatus) {
      const int status = *download->failWithStatus;
      throw CommonRepositoryException::withKey("backendUnavailable",
                                               status ? std::optional<int>(status) : std::nullopt);
    }
    // Cancelling is noticed only here, after a wake and before counting, so a cancelled chunk adds
    // nothing to received.
    if (isCancelled()) throw CommonRepositoryException::withKey("downloadCancelled");
    download->received += 100;
    onProgress(download->received, download->total);
    if (download->received >= download->size)
      co_return LocalFile{.path = "/files/report.pdf", .bytes = std::nullopt};
  }
}

// Searches depth first, root included, and gives null when nothing matches. Hidden widgets are
// found too, which lets a test find the progress bar and then check that it is hidden.
template <typename T>
T* find(
    Gtk::Widget& root, const std::function<bool(T&)>& match = [](T&) { return true; }) {
  if (auto* w = dynamic_cast<T*>(&root); w && match(*w)) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = find<T>(*child, match)) return found;
  return nullptr;
}

class FileDownloadDialogTest : public OverlayWindowTest {
 protected:
  // Makes a new download and answer on each call, so a test can open several dialogs in a row. The
  // callbacks hold their own pointers, and a late answer reaches the Answer of its own dialog.
  void open(std::optional<int64_t> total) {
    download_ = std::make_shared<FakeDownload>();
    download_->total = total;
    answer_ = std::make_shared<Answer>();
    showFileDownloadDialog(
        pageButton_, "A rather long name of a quarterly report that needs two lines.pdf",
        &TabThemes::green, catalog_,
        [download = download_](DownloadCancellationTest cancelled, DownloadProgress progress) {
          return feed(download, std::move(cancelled), std::move(progress));
        },
        [answer = answer_](std::optional<LocalFile> file) {
          answer->given = true;
          answer->file = std::move(file);
        });
    ASSERT_NE(overlay_.topModal(), nullptr);
    // A chunk() before feed() has copied next would set a signal nobody waits for, and that step
    // would be lost.
    ASSERT_TRUE(waitUntil([&] { return download_->started; }));
  }
  Gtk::Widget& dialog() { return *overlay_.topModal(); }
  // is_visible() also asks the ancestors, so a label inside a hidden box does not count as shown.
  Gtk::Label* shownLabel(const std::string& text) {
    return find<Gtk::Label>(dialog(), [&](Gtk::Label& label) {
      return label.get_text() == text && label.is_visible();
    });
  }
  // Relies on the layout: the status label is the last child of the box that holds the progress
  // bar.
  std::string status() {
    auto* bar = find<Gtk::ProgressBar>(dialog());
    auto* column = dynamic_cast<Gtk::Box*>(bar->get_parent());
    auto children = column->get_children();
    return dynamic_cast<Gtk::Label*>(children.back())->get_text();
  }

  // given tells "no answer yet" from an answer without a file, which is what cancelling and
  // failing produce.
  struct Answer {
    bool given = false;
    std::optional<LocalFile> file;
  };
  CatalogHolder catalog_{"en"};
  std::shared_ptr<FakeDownload> download_;
  std::shared_ptr<Answer> answer_;
};

TEST_F(FileDownloadDialogTest, ShowsProgressAndAnswersTheFile) {
  open(300);
  auto* title = find<AppDialog>(dialog());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->params().title, "Downloading");
  auto* name = find<Gtk::Label>(
      dialog(), [](Gtk::Label& l) { return l.get_text().raw().starts_with("A rather long name"); });
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->get_lines(), 2);
  EXPECT_EQ(name->get_ellipsize(), Pango::ELLIPSIZE_END);
  EXPECT_EQ(status(), "Starting…");
  auto* bar = find<Gtk::ProgressBar>(dialog());
  download_->chunk();
  EXPECT_EQ(status(), "100 B / 300 B");
  EXPECT_NEAR(bar->get_fraction(), 1.0 / 3, 1e-9);

  // Only the one button, and neither Escape nor the barrier closes the dialog.
  focusWindow();
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(dialog());
  EXPECT_EQ(stops.size(), 1u);
  EXPECT_NE(findButtonNamed(dialog(), "Cancel"), nullptr);
  pressKey(GDK_KEY_Escape);
  pumpEvents();
  EXPECT_FALSE(answer_->given);

  // These bring received to 200 and then 300, which reaches size and makes feed() return the file.
  download_->chunk();
  download_->chunk();
  ASSERT_TRUE(waitUntil([&] { return answer_->given; }));
  ASSERT_TRUE(answer_->file);
  EXPECT_EQ(answer_->file->path, "/files/report.pdf");
}

TEST_F(FileDownloadDialogTest, WithoutATotalTheBytesCount) {
  // A length of 0 tells nothing either.
  for (std::optional<int64_t> total : {std::optional<int64_t>(), std::optional<int64_t>(0)}) {
    open(total);
    EXPECT_EQ(status(), "Starting…");
    download_->chunk();
    EXPECT_EQ(status(), "100 B");
    // 100 bytes are already in, so 20 more chunks end exactly at 100 + 20 × 100 = 2100.
    download_->size = 2100;
    for (int i = 0; i < 20; ++i) download_->chunk();
    // The next pass looks things up in the top modal, so this dialog must be gone as well as
    // answered.
    ASSERT_TRUE(waitUntil([&] { return answer_->given && overlay_.modalCount() == 0; }));
    EXPECT_TRUE(answer_->file);
  }
}

TEST_F(FileDownloadDialogTest, CancelClosesWhenTheNextChunkComes) {
  open(300);
  download_->chunk();
  Gtk::Button* cancel = findButtonNamed(dialog(), "Cancel");
  ASSERT_NE(cancel, nullptr);
  cancel->clicked();
  pumpEvents();
  EXPECT_FALSE(answer_->given) << "stays until the download notices";
  EXPECT_NE(overlay_.topModal(), nullptr);
  // Wakes feed(), which now sees the cancel and throws; received therefore stays at 100.
  download_->chunk();
  ASSERT_TRUE(waitUntil([&] { return answer_->given; }));
  EXPECT_FALSE(answer_->file);
  EXPECT_EQ(download_->received, 100);
}

TEST_F(FileDownloadDialogTest, AFailureStaysInTheDialogUntilClosed) {
  const AppLocalizations& l10n = catalog_.l10n();
  const std::pair<int, std::string> cases[] = {
      {404, l10n.fileDownloadMissingOnServer()},
      {500, l10n.fileDownloadFailed()},
      {0, l10n.fileDownloadFailed()},
  };
  for (const auto& [status, text] : cases) {
    SCOPED_TRACE(status);
    open(300);
    download_->chunk();
    // Set after one good chunk, so the failure meets a dialog that already shows progress.
    download_->failWithStatus = status;
    download_->chunk();
    ASSERT_TRUE(waitUntil([&] { return shownLabel(text) != nullptr; }));
    EXPECT_EQ(find<AppDialog>(dialog())->params().title, "Download failed");
    EXPECT_NE(shownLabel("Download failed"), nullptr);
    EXPECT_FALSE(find<Gtk::ProgressBar>(dialog())->is_visible());
    EXPECT_EQ(findButtonNamed(dialog(), "Cancel"), nullptr);
    Gtk::Button* close = findButtonNamed(dialog(), "Close");
    ASSERT_NE(close, nullptr);
    pressKey(GDK_KEY_Escape);
    pumpEvents();
    EXPECT_FALSE(answer_->given);
    close->clicked();
    ASSERT_TRUE(waitUntil([&] { return answer_->given && overlay_.modalCount() == 0; }));
    EXPECT_FALSE(answer_->file);
  }
}

}  // namespace
}  // namespace quorvel::testing
