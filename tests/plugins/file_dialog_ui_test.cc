/*
 * Drives the file dialog plugin through the GTK chooser that it opens, playing the user's part. A
 * test starts a dialog through the facade, finds the chooser among the toplevel windows, inspects
 * it, and then cancels or accepts. The answer comes back through a callback into an optional that
 * stays empty until then. The overwrite question is answered by a timer, which has to be armed
 * before the accept button is pressed.
 */
#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "plugins/file_dialog/file_dialog_plugin.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

class FileDialogPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    dialogs_ = registerPlugin<FileDialogFacade>(registerFileDialogPlugin);
    ASSERT_NE(dialogs_, nullptr);
  }

  // The chooser the desktop shows (GTK's own dialog where no portal runs).
  GtkWidget* waitForChooser() {
    GtkWidget* found = nullptr;
    waitUntil([&] {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) {
        // GTK also lists toplevels that exist but are not on screen, so the chooser counts only
        // once it is mapped. On a timeout the result stays null.
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
          found = GTK_WIDGET(item->data);
      }
      // The caller owns the list but not the windows in it.
      g_list_free(toplevels);
      return found != nullptr;
    });
    return found;
  }

  static std::vector<std::string> filterNames(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item; item = item->next) {
      // The name belongs to the filter, so it is copied into a string.
      names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
    }
    g_slist_free(filters);
    return names;
  }

  // Opens `folder` in the chooser and presses its accept button.
  void acceptIn(GtkWidget* chooser, const std::filesystem::path& folder) {
    auto* fileChooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_folder(fileChooser, folder.c_str());
    // The chooser may change folder only after the main loop has run. Accepting earlier could save
    // into the previous folder.
    waitUntil([&] {
      g_autofree char* current = gtk_file_chooser_get_current_folder(fileChooser);
      return current && folder == current;
    });
    pumpEvents();
    GtkWidget* accept =
        gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_NE(accept, nullptr);
    // Presses the real button, so the chooser runs its own checks, the overwrite question among
    // them.
    gtk_button_clicked(GTK_BUTTON(accept));
  }

  // Starts a save dialog; its answer lands in `saved_`.
  GtkWidget* startSave(const SaveFileOptions& options) {
    // An answer without a path still sets the outer optional: saved_ then has a value, and that
    // value is an empty optional.
    dialogs_->saveFile(options, [this](std::optional<std::string> path) { saved_ = path; });
    return waitForChooser();
  }

  std::shared_ptr<FileDialogFacade> dialogs_;
  // Set once a save dialog answered: the chosen path, or none.
  std::optional<std::optional<std::string>> saved_;
};

// Declared ahead because the constructor below needs the function, while the function needs the
// complete struct.
gboolean answerOverwrite(gpointer data);

// Answers the overwrite question with `response` once it shows.
struct OverwriteAnswer {
  // The timer keeps a pointer to this object, so the object has to stay in place until the
  // question was answered or the destructor ran.
  explicit OverwriteAnswer(int r) : response(r), source(g_timeout_add(20, answerOverwrite, this)) {}
  ~OverwriteAnswer() {
    // Once asked is set the timer removes itself, and GLib complains when a source is removed
    // twice.
    if (!asked) g_source_remove(source);
  }
  int response;
  guint source;
  bool asked = false;
};

gboolean answerOverwrite(gpointer data) {
  auto* answer = static_cast<OverwriteAnswer*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      answer->asked = true;
      gtk_dialog_response(GTK_DIALOG(item->data), answer->response);
    }
  }
  g_list_free(toplevels);
  // Polls every 20 ms until a question is on screen, then stops, so one object answers only one
  // round of questions.
  return answer->asked ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(FileDialogPluginTest, OpenOffersTheFiltersAndCancelGivesNothing) {
  ASSERT_TRUE(showWindow());
  OpenFileOptions options;
  options.title = "Add files";
  options.multiple = true;
  options.initialDirectory = tempPath().string();
  // One filter works by file patterns and the other by MIME type, to cover both kinds.
  options.filters = {{"Documents", {"*.pdf", "*.txt"}, {}}, {"Images", {}, {"image/png"}}};
  // Separates no answer yet from the empty list that a cancelled dialog gives.
  std::optional<std::vector<std::string>> result;
  dialogs_->openFiles(options, [&](std::vector<std::string> paths) { result = std::move(paths); });

  GtkWidget* chooser = waitForChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Add files");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), window_);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  EXPECT_THAT(filterNames(GTK_FILE_CHOOSER(chooser)), ElementsAre("Documents", "Images"));

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(result->empty());
}

TEST_F(FileDialogPluginTest, SaveSuggestsTheNameAndAnswersTheChosenPath) {
  ASSERT_TRUE(showWindow());
  SaveFileOptions options;
  options.title = "Export";
  options.initialDirectory = tempPath().string();
  options.suggestedName = "notes export.zip";
  GtkWidget* chooser = startSave(options);
  ASSERT_NE(chooser, nullptr);
  auto* fileChooser = GTK_FILE_CHOOSER(chooser);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(fileChooser));
  g_autofree char* name = gtk_file_chooser_get_current_name(fileChooser);
  EXPECT_STREQ(name, "notes export.zip");

  const std::string target = (tempPath() / "notes export.zip").string();
  acceptIn(chooser, tempPath());
  ASSERT_TRUE(waitUntil([&] { return saved_.has_value(); }));
  EXPECT_EQ(*saved_, target);
}

TEST_F(FileDialogPluginTest, SavingOverAnExistingFileAsksFirst) {
  ASSERT_TRUE(showWindow());
  // The file has to exist before the accept, otherwise no question would appear.
  writeFile(tempPath() / "report.pdf", "old");
  SaveFileOptions options;
  options.suggestedName = "report.pdf";
  GtkWidget* chooser = startSave(options);
  ASSERT_NE(chooser, nullptr);

  // Armed before the click because the question may run a main loop of its own inside
  // gtk_button_clicked, where a timer still fires but the test's next lines do not.
  OverwriteAnswer keep(GTK_RESPONSE_CANCEL);
  acceptIn(chooser, tempPath());
  ASSERT_TRUE(waitUntil([&] { return keep.asked; }));
  // Gives a wrong answer the time to arrive before its absence is checked.
  pumpEvents();
  EXPECT_FALSE(saved_) << "declining keeps the chooser open";

  // The first timer has removed itself, so the second press on the same chooser needs a new one.
  OverwriteAnswer replace(GTK_RESPONSE_ACCEPT);
  acceptIn(chooser, tempPath());
  ASSERT_TRUE(waitUntil([&] { return saved_.has_value(); }));
  EXPECT_TRUE(replace.asked);
  EXPECT_EQ(*saved_, (tempPath() / "report.pdf").string());
}

}  // namespace
}  // namespace quorvel::testing
