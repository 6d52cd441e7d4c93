// The notes assistant tools dialog: the refusal while a change is pending, the note chooser and its
// search, and a generated note kept on the card and undone, against the fake backend.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"
#include "tests/support/ai_tools_context.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;
using json = nlohmann::json;

// The tests and the dialog share pending_, so a test can hold a claim from outside or read the
// change that a tool leaves behind. Base class TearDown drops the notes holder before pending_ is
// destroyed with the fixture.
class NotesAiToolsUiTest : public NotesUiTest {
 protected:
  // Waits for exactly one modal, so no other dialog may be open when it is called. The panel
  // returned lives inside that modal, and the reference ends with it.
  NotesAiToolsPanel& open(bool signedIn) {
    NoteAiToolsContext tools;
    tools.notes = notes_.get();
    useFakeBackend(tools, pending_, catalog_, backend_, signedIn);
    showNotesAiToolsDialog(pageButton_, tools, nullptr);
    EXPECT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
    return *findInTree<NotesAiToolsPanel>(*overlay_.topModal());
  }
  // Null both when nothing is open and when the top modal holds no AppDialog, which lets topTitled
  // be polled while one dialog gives way to the next.
  AppDialog* topDialog() { return modal() ? findInTree<AppDialog>(*modal()) : nullptr; }
  bool topTitled(const std::string& title) {
    AppDialog* top = topDialog();
    return top && top->params().title == title;
  }
  const SnackBar* snack() { return overlay_.snackBars().current(); }

  AiPendingChangeProvider pending_;
};

TEST_F(NotesAiToolsUiTest, ARefusedToolKeepsTheDialogAndTheChooserSearchesTheNotes) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  add(inbox, "Groceries", "milk and eggs");
  add(inbox, "Trip", "Pack the EGG cup");
  add(inbox, "Work", "call Ana");
  NotesAiToolsPanel& panel = open(/*signedIn=*/false);

  // The test takes the claim itself, standing in for a change that still waits for an answer, and
  // holds it until the last line.
  ASSERT_TRUE(pending_.claim());
  panel.toolButton(NoteAiTool::rewrite).clicked();
  ASSERT_NE(snack(), nullptr);
  EXPECT_EQ(snack()->text, l10n().aiNoteChangesResolveFirst());
  EXPECT_FALSE(panel.isBusy());
  EXPECT_EQ(overlay_.modalCount(), 1);

  // Summaries still run: the chooser, titled by the tool, over the list's notes.
  panel.toolButton(NoteAiTool::summarize).clicked();
  ASSERT_TRUE(waitUntil([&] { return topTitled(l10n().aiToolsSummarizeNote()); }));
  auto* chooser = findInTree<NoteChoiceView>(*modal());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(titlesOf(chooser->shown()), (std::vector<std::string>{"Groceries", "Trip", "Work"}));
  // Trip matches through "EGG cup" and Groceries through "milk and eggs", so the search reads note
  // bodies and ignores case. Neither title contains the word.
  chooser->searchField().set_text("egg");
  EXPECT_THAT(titlesOf(chooser->shown()), ElementsAre("Groceries", "Trip"));
  chooser->searchField().set_text("zebra");
  EXPECT_TRUE(chooser->showsNoResults());
  // Neither the leading blank nor the capitals may prevent the match with Work.
  chooser->searchField().set_text(" WORK");
  ASSERT_NE(chooser->rowFor(chooser->shown().front()->id), nullptr);
  chooser->rowFor(chooser->shown().front()->id)->clicked();

  // Signed out: the result dialog says the tools need an account; the tools dialog is gone.
  ASSERT_TRUE(waitUntil([&] { return topTitled(l10n().aiToolsResult()); }));
  // The result text is found as the first selectable label of the dialog.
  auto* text =
      findInTree<Gtk::Label>(*topDialog(), [](Gtk::Label& l) { return l.get_selectable(); });
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), l10n().accountSubscriptionSignInRequired());
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  EXPECT_EQ(findInTree<NotesAiToolsPanel>(*modal()), nullptr);
  // Signed out, the tool gives its answer without a single request reaching the backend.
  EXPECT_EQ(backend_.requestCount(), 0u);
  pending_.releaseClaim();
}

TEST_F(NotesAiToolsUiTest, AGeneratedNoteWaitsOnTheCardAndUndoTrashesIt) {
  startNotes();
  // The answer has to be scripted before the prompt is submitted, because the request goes out
  // from there.
  backend_.on("POST", "/api/ai/notes/generate",
              ScriptedResponse::json({{"title", "Fish and chips"}, {"content", "Batter."}}));
  NotesAiToolsPanel& panel = open(/*signedIn=*/true);
  panel.toolButton(NoteAiTool::generate).clicked();
  ASSERT_TRUE(waitUntil([&] { return topTitled(l10n().aiToolsGenerateNote()); }));
  EXPECT_TRUE(panel.isBusy());
  auto* field = findInTree<Gtk::TextView>(*modal());
  auto* submit = findInTree<Gtk::Button>(
      *modal(), [](Gtk::Button& b) { return b.get_name() == "note-ai-prompt-submit"; });
  ASSERT_NE(field, nullptr);
  ASSERT_NE(submit, nullptr);
  EXPECT_FALSE(submit->get_sensitive()) << "nothing to generate from yet";
  // Blanks alone count as an empty prompt. Text with blanks around it enables the button, and the
  // request checked further down carries it trimmed, as "a recipe".
  field->get_buffer()->set_text("   ");
  EXPECT_FALSE(submit->get_sensitive());
  field->get_buffer()->set_text(" a recipe ");
  EXPECT_TRUE(submit->get_sensitive());
  submit->clicked();

  ASSERT_TRUE(waitUntil([&] { return pending_.pendingChange().has_value(); }));
  // Both the prompt and the tools dialog close once the note is made, so panel, field and submit
  // must not be touched after this.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  EXPECT_EQ(backend_.requestsTo("/api/ai/notes/generate").back().json()["prompt"], "a recipe");
  // The note is already in the holder while the change is pending: accepting has nothing left to
  // create, and undoing has to take it out again.
  ASSERT_EQ(notes_->notes().size(), 1u);
  const NotePtr made = notes_->notes().front();
  EXPECT_EQ(made->title, "Fish and chips");
  EXPECT_EQ(pending_.pendingChange()->message,
            "AI created \"Fish and chips\". Accept to keep it or Undo to remove it.");
  // Undo removes the note from the visible notes but keeps its record, marked with deletedAt, so
  // it is looked up by id through stored().
  awaitTask(pending_.undo());
  EXPECT_TRUE(notes_->notes().empty());
  EXPECT_TRUE(stored(made->id)->deletedAt);
}

}  // namespace
}  // namespace quorvel::testing
