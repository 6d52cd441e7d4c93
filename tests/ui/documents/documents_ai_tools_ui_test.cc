// The documents assistant tools: the document choice and its search, Apply and Cancel of the
// description, and the message of a failure, each closing the sheet, against the fake backend.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/views/documents/documents_ai_tools_sheet.h"
#include "tests/support/ai_tools_context.h"
#include "tests/ui/documents/documents_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;

// Runs the assistant tools sheet against a scripted backend and checks what ends up on screen and
// in the stored notes. A test seeds documents through readable(), opens the sheet with open(),
// starts the tool with runTool() and clicks a row of the choice to send that document on. Dialogs
// stack on one overlay, so the helpers read the topmost modal, and the number of modals left tells
// whether the sheet has closed as well. The page has to be shown before readable() is called,
// because add() saves files through view_.
class DocumentsAiToolsUiTest : public DocumentsViewTest {
 protected:
  // Expects an overlay without dialogs: the wait is for exactly one modal, so a sheet left over
  // from an earlier case would fail here. The reference is good only while the sheet stays open.
  DocumentsAIToolsSheet& open(bool signedIn) {
    DocumentAiToolsContext tools;
    tools.documents = documents_.get();
    useFakeBackend(tools, pending_, catalog_, backend_, signedIn);
    DocumentsAIToolsSheet::show(pageButton_, tools);
    EXPECT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
    return *findIn<DocumentsAIToolsSheet>(*modal());
  }
  // The tool's choice, once it is the topmost dialog.
  DocumentChoiceView* runTool(DocumentsAIToolsSheet& sheet) {
    sheet.toolButton(DocumentAiTool::generateDescription).clicked();
    // A function that returns a value cannot use ASSERT_TRUE, so a timeout gives nullptr and the
    // callers assert on that.
    if (!waitUntil([&] { return topTitled(l10n().documentsGenerateDescription()); }))
      return nullptr;
    return findIn<DocumentChoiceView>(*modal());
  }
  bool topTitled(const std::string& title) {
    // Between two dialogs there may be no modal at all; that counts as "not this title", so a
    // waitUntil around this keeps polling.
    AppDialog* top = modal() ? findIn<AppDialog>(*modal()) : nullptr;
    return top && top->params().title == title;
  }
  std::string shownText() {
    // The message is told apart from titles and button texts by being selectable.
    auto* text = findIn<Gtk::Label>(*modal(), [](Gtk::Label& l) { return l.get_selectable(); });
    return text ? std::string(text->get_text()) : std::string();
  }
  bool sheetGone() {
    // One modal must remain and it must not be the sheet, which means the message outlives the
    // sheet. The count comes first, so modal() is not null when it is dereferenced.
    return waitUntil([&] { return overlay_.modalCount() == 1; }) &&
           findIn<DocumentsAIToolsSheet>(*modal()) == nullptr;
  }
  // A document of the inbox with its notes and the text the server read from its file.
  DocumentPtr readable(const std::string& fileName, const std::string& notes,
                       const std::string& text) {
    // A copy is edited because add() returns the object the provider holds. The change reaches the
    // provider through the repository and the reload.
    auto edited = std::make_shared<DocumentItem>(*add(fileName));
    edited->notes = notes;
    edited->extractedText = text;
    documents_->repository().updateItem(edited);
    documents_->reloadFromRepository();
    return edited;
  }
  std::vector<std::string> shownFiles(const DocumentChoiceView& chooser) {
    std::vector<std::string> names;
    for (const auto& d : chooser.shown()) names.push_back(d->fileName);
    return names;
  }

  AiPendingChangeProvider pending_;
};

TEST_F(DocumentsAiToolsUiTest, TheChoiceSearchesTheScopeAndApplyPutsTheDescriptionFirst) {
  startDocuments();
  show();
  const DocumentPtr bill = readable("invoice-may.txt", "Paid in May", "Invoice 42");
  readable("lease.pdf", "Ana's flat", "Lease");
  // The blanks around the description are deliberate: the result dialog and the stored notes must
  // both show it trimmed.
  backend_.on("POST", "/api/ai/documents/describe",
              ScriptedResponse::json({{"description", " A paid invoice. "}}));
  DocumentsAIToolsSheet& sheet = open(/*signedIn=*/true);
  EXPECT_LE(sheet.get_width(), DocumentsAIToolsSheet::kMaxWidth);
  focusWindow();
  expectTabCyclesIn(*modal());

  DocumentChoiceView* chooser = runTool(sheet);
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(sheet.isBusy());
  EXPECT_FALSE(sheet.closeButton().get_sensitive());
  EXPECT_TRUE(waitUntil([&] { return chooser->searchField().is_focus(); }));
  expectTabCyclesIn(*modal());
  EXPECT_THAT(shownFiles(*chooser), ElementsAre("invoice-may.txt", "lease.pdf"));
  // The search ignores case, and the blank before "ana" below is dropped before matching.
  chooser->searchField().set_text("INVOICE");
  EXPECT_THAT(shownFiles(*chooser), ElementsAre("invoice-may.txt"));
  chooser->searchField().set_text(" ana");
  EXPECT_THAT(shownFiles(*chooser), ElementsAre("lease.pdf")) << "found by its notes";
  chooser->searchField().set_text("zebra");
  EXPECT_TRUE(chooser->showsNoResults());
  chooser->searchField().set_text("may");
  ASSERT_NE(chooser->rowFor(bill->id), nullptr);
  EXPECT_EQ(accessibleName(*chooser->rowFor(bill->id)), "invoice-may.txt");
  chooser->rowFor(bill->id)->clicked();

  ASSERT_TRUE(waitUntil([&] { return topTitled(l10n().aiToolsResult()); }));
  EXPECT_EQ(shownText(), "A paid invoice.");
  // add() wrote "data" into the file, so "Invoice 42" shows that the request carries the extracted
  // text and not the file's content.
  EXPECT_EQ(backend_.requestsTo("/api/ai/documents/describe").back().json()["text"], "Invoice 42");
  press("Apply");
  ASSERT_TRUE(modalGone()) << "the sheet closes with the result";
  // The new description comes first, then an empty line, then the old notes, so applying it loses
  // nothing the user wrote.
  EXPECT_EQ(stored(bill->id)->notes, "A paid invoice.\n\nPaid in May");
  EXPECT_EQ(snackText(), l10n().documentsGenerateDescriptionSuccess());
}

TEST_F(DocumentsAiToolsUiTest, CancelsAndFailuresCloseTheSheetAndWriteNothing) {
  startDocuments();
  show();
  // An empty scope: nothing to choose; Close ends the tool and the sheet.
  DocumentChoiceView* chooser = runTool(open(/*signedIn=*/true));
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->showsNoResults());
  press(l10n().close());
  ASSERT_TRUE(modalGone());

  const DocumentPtr scan = readable("scan.png", "", "");
  const DocumentPtr bill = readable("bill.txt", "mine", "Invoice 42");
  struct Case {
    const char* name;
    bool signedIn;
    DocumentPtr document;
    std::string message;
  };
  // Each case has one cause: the bill has text but no session, the scan has a session but no text.
  for (const Case& c : std::vector<Case>{
           {"signed out", false, bill, l10n().backendUnavailable()},
           {"no readable text", true, scan, l10n().aiNoDocumentText()},
       }) {
    SCOPED_TRACE(c.name);
    chooser = runTool(open(c.signedIn));
    ASSERT_NE(chooser, nullptr);
    chooser->rowFor(c.document->id)->clicked();
    // The message has the same title as the choice, so the title alone would already match before
    // the choice has closed.
    ASSERT_TRUE(waitUntil([&] { return topTitled(l10n().documentsGenerateDescription()) &&
                                       findIn<DocumentChoiceView>(*modal()) == nullptr; }));
    EXPECT_EQ(shownText(), c.message);
    ASSERT_TRUE(sheetGone());
    press(l10n().close());
    ASSERT_TRUE(modalGone());
  }
  // The empty scope and both failures were settled locally; no request left for the backend.
  EXPECT_EQ(backend_.requestCount(), 0u);

  // The description read and dismissed with a click outside: the notes stay.
  backend_.on("POST", "/api/ai/documents/describe",
              ScriptedResponse::json({{"description", "An invoice."}}));
  chooser = runTool(open(/*signedIn=*/true));
  ASSERT_NE(chooser, nullptr);
  chooser->rowFor(bill->id)->clicked();
  ASSERT_TRUE(waitUntil([&] { return topTitled(l10n().aiToolsResult()); }));
  dismiss();
  ASSERT_TRUE(modalGone());
  // The description had already arrived when the dialog was dismissed, so this shows that notes
  // are written on Apply and not on arrival.
  EXPECT_EQ(stored(bill->id)->notes, "mine");
}

}  // namespace
}  // namespace quorvel::testing
