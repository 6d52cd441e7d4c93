/*
 * Runs the description tool from choosing a document to writing its notes, with real storage and a
 * scripted server. The tool reaches its surroundings through a context of callbacks that read the
 * fixture's fields, so a test steers a run by changing those fields. An outcome carries a message,
 * a snack text or neither, and neither means the run ended quietly. The last test covers the query
 * filter on its own, without the fixture.
 */
#include "app/providers/ai/document_ai_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "tests/providers/documents/documents_provider_fixture.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;

constexpr const char* kDescribe = "/api/ai/documents/describe";

// "Generate Description" on a real documents holder and store, the assistant on the fake backend.
class DocumentAiToolsTest : public DocumentsProviderTest {
 protected:
  // The store is empty here, so start() makes the inbox, and its id is the list that readable()
  // fills.
  void SetUp() override {
    DocumentsProviderTest::SetUp();
    start();
    listId = holder->lists().front()->id;
  }

  // The callbacks capture the fixture and read its fields when called, so a field changed after
  // context() still counts for the run. Documents, pending changes and catalog are borrowed
  // pointers to fixture members.
  DocumentAiToolsContext context() {
    DocumentAiToolsContext c;
    c.documents = holder.get();
    c.pending = &pending;
    c.catalog = &catalog;
    c.requestContext = [this] { return session; };
    c.makeRepository = [this] {
      return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend.url("")));
    };
    c.pickDocument = [this](std::string title,
                            std::vector<DocumentPtr> candidates) -> Task<DocumentPtr> {
      pickTitle = title;
      offered = titlesOf(candidates);
      // Title and candidates are recorded before the choice, so they can be checked after a
      // cancelled run too. An index past the end yields null, which is how a test chooses nothing:
      // 9 with one candidate, for example.
      co_return pickIndex < candidates.size() ? candidates[pickIndex] : nullptr;
    };
    c.confirmDescription = [this](std::string description) -> Task<bool> {
      shownDescription = description;
      co_return apply;
    };
    c.isShown = [this] { return shown; };
    return c;
  }
  DocumentAiOutcome run(DocumentAiToolsContext c) {
    return awaitTask(runDocumentAiTool(DocumentAiTool::generateDescription, std::move(c)));
  }
  DocumentAiOutcome run() { return run(context()); }
  // A document of the inbox with its notes and the text the server read from its file.
  DocumentPtr readable(const std::string& title, const std::string& notes,
                       const std::string& text = "Invoice 42, paid") {
    auto edited = std::make_shared<DocumentItem>(*document(listId, title));
    edited->notes = notes;
    edited->extractedText = text;
    repo().updateItem(edited);
    // The edit went straight to the repository, so the holder has to reload before it offers the
    // new text and notes.
    holder->reloadFromRepository();
    return edited;
  }
  // Reads the repository rather than the holder, so the checks see what was really stored.
  std::string notesOf(const DocumentPtr& d) { return repo().getItem(d->id)->notes; }
  static DocumentAiOutcome message(std::string text) { return {std::move(text), std::nullopt}; }
  static DocumentAiOutcome snack(std::string text) { return {std::nullopt, std::move(text)}; }
  const AppLocalizations& l10n() { return catalog.l10n(); }

  CatalogHolder catalog{"en"};
  AiPendingChangeProvider pending;
  std::string listId;
  // Scheme and token together form the header "Bearer tok". An empty optional stands for having no
  // session.
  std::optional<AiRequestContext> session = AiRequestContext{"tok", "Bearer", "me@example.com"};
  size_t pickIndex = 0;
  bool apply = true;
  bool shown = true;
  std::string pickTitle;
  std::vector<std::string> offered;
  // Stays empty until the confirmation is asked for, which lets a test prove that it never was.
  std::optional<std::string> shownDescription;
};

TEST_F(DocumentAiToolsTest, AppliedDescriptionGoesBeforeTheNotesAndCancelWritesNothing) {
  const DocumentPtr bill = readable("Bill", " Paid in May ");
  readable("Lease", "");
  backend.on("POST", kDescribe, ScriptedResponse::json({{"description", "  A paid invoice. "}}));

  // The reply is trimmed before it is shown, but the refusal keeps it out of the notes.
  apply = false;
  EXPECT_EQ(run(), DocumentAiOutcome{});
  EXPECT_EQ(pickTitle, "Generate Description");
  EXPECT_EQ(offered, titlesOf(holder->items())) << "the scope's documents in its order";
  EXPECT_EQ(shownDescription, "A paid invoice.");
  EXPECT_EQ(notesOf(bill), " Paid in May ");

  apply = true;
  // The first run recorded the offered titles, so the index of "Bill" is looked up there instead
  // of assuming an order.
  pickIndex = std::find(offered.begin(), offered.end(), "Bill") - offered.begin();
  EXPECT_EQ(run(), snack(l10n().documentsGenerateDescriptionSuccess()));
  // The old notes " Paid in May " lose their outer spaces and follow the description after a blank
  // line.
  EXPECT_EQ(notesOf(bill), "A paid invoice.\n\nPaid in May");
  const json sent = backend.requestsTo(kDescribe).back().json();
  EXPECT_EQ(sent["title"], "Bill");
  EXPECT_EQ(sent["text"], "Invoice 42, paid");
  EXPECT_EQ(backend.requestsTo(kDescribe).back().header("Authorization"), "Bearer tok");

  // Deleted while the description was read: nothing is written back.
  auto c = context();
  // The document is deleted while the question is open, and the answer is still yes. The write
  // that follows finds it deleted, so the outcome is the failure snack.
  c.confirmDescription = [this, bill](std::string) -> Task<bool> {
    holder->deleteItem(bill->id);
    co_return true;
  };
  EXPECT_EQ(run(std::move(c)), snack(l10n().documentsGenerateDescriptionFailed()));
}

TEST_F(DocumentAiToolsTest, EveryFailureEndsInTheMessageAndChangesNothing) {
  const DocumentPtr bill = readable("Bill", "mine");
  // An empty arrange leaves the context as built, and an empty reply scripts nothing. The request
  // count separates failures before sending from those caused by the answer.
  struct Case {
    const char* name;
    std::function<void(DocumentAiToolsContext&)> arrange;
    std::optional<ScriptedResponse> reply;
    std::string text;
    size_t requests;
  };
  const std::vector<Case> cases = {
      {"no session", [this](auto&) { session.reset(); }, std::nullopt,
       l10n().backendUnavailable(), 0},
      {"blank description", {}, ScriptedResponse::json({{"description", " \n "}}),
       l10n().invalidBackendResponse(), 1},
      {"server refuses", {},
       ScriptedResponse::json({{"message_key", "aiPromptTooLong"}}, 413),
       l10n().aiPromptTooLong(), 1},
      {"unknown key", {}, ScriptedResponse::json({{"message_key", "whatever"}}, 500),
       l10n().aiUnavailable(), 1},
      {"client fails outright",
       [](DocumentAiToolsContext& c) {
         // Creating the client throws, so no request leaves, yet the run still ends in a message
         // instead of letting the exception out.
         c.makeRepository = []() -> std::unique_ptr<AiRepository> {
           throw std::runtime_error("no client");
         };
       },
       std::nullopt, l10n().invalidBackendResponse(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "no session" case empties this field, so each round puts it back before arranging its
    // own failure.
    session = AiRequestContext{"tok", "Bearer", "me@example.com"};
    shownDescription.reset();
    if (c.reply) backend.on("POST", kDescribe, *c.reply);
    // The backend keeps the requests of earlier cases, so only the difference counts: in the third
    // case the total goes from 1 to 2, which is one request.
    const size_t before = backend.requestsTo(kDescribe).size();
    auto tools = context();
    if (c.arrange) c.arrange(tools);
    EXPECT_EQ(run(std::move(tools)), message(c.text));
    EXPECT_EQ(backend.requestsTo(kDescribe).size() - before, c.requests);
    EXPECT_FALSE(shownDescription);
    EXPECT_EQ(notesOf(bill), "mine");
  }
}

TEST_F(DocumentAiToolsTest, NoReadableTextNoChoiceOrAClosedSheetSendNothing) {
  const DocumentPtr photo = readable("Photo", "", "");
  EXPECT_EQ(run(), message(l10n().aiNoDocumentText()));
  // The textless photo goes, so that the runs below have only "Bill" to offer.
  holder->deleteItem(photo->id);

  readable("Bill", "");
  backend.on("POST", kDescribe, ScriptedResponse::json({{"description", "An invoice."}}));
  pickIndex = 9;
  EXPECT_EQ(run(), DocumentAiOutcome{});
  pickIndex = 0;
  shown = false;
  EXPECT_EQ(run(), DocumentAiOutcome{});
  // A reply was scripted, so a request would have been answered; the zero shows that both runs
  // stopped before sending.
  EXPECT_EQ(backend.requestCount(), 0u);

  // Gone while the server answered: nothing shown, nothing written.
  auto c = context();
  shown = true;
  // The sheet counts as shown until the describe request has arrived, and as closed from then on.
  // This places the closing between sending and showing the answer.
  c.isShown = [this] { return backend.requestsTo(kDescribe).empty(); };
  EXPECT_EQ(run(std::move(c)), DocumentAiOutcome{});
  EXPECT_EQ(backend.requestsTo(kDescribe).size(), 1u);
  EXPECT_FALSE(shownDescription);
}

TEST(FilterDocumentsForQuery, MatchesTitleFileNameOrNotesWithoutCase) {
  auto make = [](std::string title, std::string fileName, std::string notes) {
    auto d = std::make_shared<DocumentItem>();
    // The id is copied from the title before the next line moves the title away; swapped, the id
    // would come from a moved-from string.
    d->id = title;
    d->title = std::move(title);
    d->fileName = std::move(fileName);
    d->notes = std::move(notes);
    return DocumentPtr(d);
  };
  const std::vector<DocumentPtr> all = {make("Lease", "flat.pdf", ""),
                                        make("Bill", "invoice-may.pdf", "paid"),
                                        make("Scan", "scan.png", "Invoice copy for Ana")};
  struct Case {
    const char* query;
    std::vector<std::string> ids;
  };
  // Queries are trimmed and compared without case, and a blank one keeps everything. " INVOICE "
  // finds "Bill" by its file name and "Scan" by its notes, in the order of the input.
  for (const Case& c : std::vector<Case>{
           {"", {"Lease", "Bill", "Scan"}},
           {"   ", {"Lease", "Bill", "Scan"}},
           {" INVOICE ", {"Bill", "Scan"}},
           {"ana", {"Scan"}},
           {"lease", {"Lease"}},
           {"zebra", {}},
       }) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> ids;
    for (const DocumentPtr& d : filterDocumentsForQuery(all, c.query)) ids.push_back(d->id);
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
}  // namespace quorvel::testing
