/*
 * Runs the AI note tools against a scripted backend and checks what reaches the server, the stores
 * and the slot for a pending change. The fixture's fields play the user's answers: context()
 * builds callbacks that read them when called, so a test sets a field, runs a tool and compares
 * the outcome. A tool that changed something leaves a change in the slot that can be undone. Runs
 * that stop early, fail or get no usable answer must leave the notes as they were and the slot
 * free.
 */
#include "app/providers/ai/note_ai_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/note_body/note_plain_text.h"
#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/sync_files_repository.h"
#include "tests/providers/notes/notes_provider_fixture.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The notes tools on a real notes holder and store, the tasks holder on the same store for action
// items, and the assistant on the fake backend.
class NoteAiToolsTest : public NotesProviderTest {
 protected:
  void SetUp() override {
    NotesProviderTest::SetUp();
    // Loading with the defaults creates the inbox, and without it lists().front() on the next line
    // would read an empty vector.
    start();
    list = holder->lists().front();
    tasks = std::make_unique<TasksProvider>(
        std::make_unique<TasksRepository>(
            std::make_unique<BackendApiService>(backend.url("")),
            std::make_unique<SyncFilesRepository>(
                std::make_unique<BackendApiService>(backend.url("")), *files),
            *store, *files),
        &preferences,
        std::make_unique<SyncedFileAccess>(
            *files, std::make_unique<SyncFilesRepository>(
                        std::make_unique<BackendApiService>(backend.url("")), *files)));
    awaitTask(tasks->init(false));
    taskTarget = std::make_unique<TasksProviderAiTarget>(*tasks);
  }
  void TearDown() override {
    // The target was built on *tasks, and the tasks holder on the store of the base fixture, so
    // they are taken down in the reverse order.
    taskTarget.reset();
    tasks.reset();
    NotesProviderTest::TearDown();
  }

  // The callbacks capture this and read the fields at call time, so a field changed after
  // context() still takes effect. The context also carries raw pointers to the fixture's objects
  // and must not outlive the test.
  NoteAiToolsContext context() {
    NoteAiToolsContext c;
    c.notes = holder.get();
    c.pending = &pending;
    c.catalog = &catalog;
    c.requestContext = [this] { return session; };
    c.makeRepository = [this] {
      return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend.url("")));
    };
    c.pickNote = [this](std::string title, std::vector<NotePtr> candidates) -> Task<NotePtr> {
      pickTitle = title;
      offered = titlesOf(candidates);
      // An index past the end plays a dismissed chooser: with one candidate, pickIndex 9 gives a
      // null note.
      co_return pickIndex < candidates.size() ? candidates[pickIndex] : nullptr;
    };
    c.askInstructions = [this]() -> Task<std::optional<std::string>> { co_return instructions; };
    c.askPrompt = [this]() -> Task<std::optional<std::string>> { co_return prompt; };
    c.pickTaskList = [this]() -> Task<TaskListPtr> { co_return taskList; };
    c.tasks = taskTarget.get();
    c.isShown = [this] { return shown; };
    return c;
  }
  // Waits for the tool to finish, so the checks after it see the final state of store and slot.
  NoteAiOutcome run(NoteAiTool tool, NoteAiToolsContext c) {
    return awaitTask(runNoteAiTool(tool, std::move(c)));
  }
  NoteAiOutcome run(NoteAiTool tool) { return run(tool, context()); }
  // Creates the note through the holder instead of putting it straight into the store, so the
  // chooser can offer it without a reload.
  NotePtr note(const std::string& title, const std::string& text) {
    return holder->createNote(noteContentJsonFromPlainText(text), list->id, title);
  }
  // Reads the preview text, which puts the lines on one: the body "- milk\n- eggs" comes back as
  // "- milk - eggs".
  std::string plainOf(const std::string& id) {
    return std::string(holder->storedNote(id)->previewText());
  }

  CatalogHolder catalog{"en"};
  AiPendingChangeProvider pending;
  std::unique_ptr<TasksProvider> tasks;
  std::unique_ptr<TasksProviderAiTarget> taskTarget;
  NoteListPtr list;
  // Resetting this plays a signed-out user.
  std::optional<AiRequestContext> session = AiRequestContext{"tok", "Bearer", "me@example.com"};
  // Padded with spaces, as is the prompt below, so that the requests show whether the tools trim
  // what the user typed.
  std::optional<std::string> instructions = " Make it shorter ";
  std::optional<std::string> prompt = " Fish and chips ";
  // Null until a test makes a list, which stands for a list chooser closed without a choice.
  TaskListPtr taskList;
  size_t pickIndex = 0;
  std::string pickTitle;
  std::vector<std::string> offered;
  // Read through isShown; setting it to false during a run plays a dialog that was closed.
  bool shown = true;
};

TEST_F(NoteAiToolsTest, ARewriteIsAppliedAtOnceAndUndoRestoresTheNoteAsPicked) {
  const NotePtr plan = note(" Plan ", "Buy milk and eggs");
  backend.on("POST", "/api/ai/notes/rewrite",
             ScriptedResponse::json({{"title", "Shopping"}, {"content", "- milk\n- eggs"}}));

  // An empty outcome carries neither a result text nor a snack text: the change itself is what the
  // user gets to see.
  EXPECT_EQ(run(NoteAiTool::rewrite), NoteAiOutcome{});

  EXPECT_EQ(pickTitle, "Rewrite note");
  const json sent = backend.requestsTo("/api/ai/notes/rewrite").back().json();
  EXPECT_EQ(sent["instructions"], "Make it shorter");
  EXPECT_EQ(holder->storedNote(plan->id)->title, "Shopping");
  EXPECT_EQ(plainOf(plan->id), "- milk - eggs");
  ASSERT_TRUE(pending.pendingChange());
  // The message quotes the title from before the rewrite, trimmed: " Plan " becomes "Plan", not
  // "Shopping".
  EXPECT_EQ(pending.pendingChange()->message,
            "AI rewrote \"Plan\". Accept to keep it or Undo to restore the previous note.");
  // A second change-making tool waits; the summary does not.
  EXPECT_EQ(refuseNoteAiTool(NoteAiTool::generate, pending, catalog.l10n()),
            "Resolve the pending AI change before starting another action that modifies notes.");
  EXPECT_FALSE(refuseNoteAiTool(NoteAiTool::summarize, pending, catalog.l10n()));
  // Making tasks modifies no note, so this tool is not refused, although it puts its own change
  // into the same slot.
  EXPECT_FALSE(refuseNoteAiTool(NoteAiTool::tasksFromNote, pending, catalog.l10n()));

  awaitTask(pending.undo());
  const NotePtr restored = holder->storedNote(plan->id);
  EXPECT_EQ(restored->title, plan->title);
  EXPECT_EQ(restored->contentJson, plan->contentJson);
  // Undo counts as a further edit and does not bring the old version number back: a note picked at
  // version 1 is at 2 after the rewrite, so the restored one must be at 3 or more.
  EXPECT_GT(restored->version, plan->version + 1) << "above the rewrite's own version";
  EXPECT_FALSE(pending.isTaken());
}

TEST_F(NoteAiToolsTest, AGeneratedNoteLandsInTheSelectedListAndUndoTrashesIt) {
  backend.on("POST", "/api/ai/notes/generate",
             ScriptedResponse::json({{"title", "  "}, {"content", "Batter the fish."}}));

  EXPECT_EQ(run(NoteAiTool::generate), NoteAiOutcome{});

  const json sent = backend.requestsTo("/api/ai/notes/generate").back().json();
  EXPECT_EQ(sent["prompt"], "Fish and chips");
  // The list selected in the holder is sent by name and also receives the new note.
  EXPECT_EQ(sent["listName"], list->name);
  ASSERT_EQ(holder->notes().size(), 1u);
  const NotePtr made = holder->notes().front();
  EXPECT_EQ(made->title, "Fish and chips") << "a blank title gives the prompt";
  EXPECT_EQ(made->listId, list->id);
  EXPECT_EQ(plainOf(made->id), "Batter the fish.");
  ASSERT_TRUE(pending.pendingChange());
  EXPECT_EQ(pending.pendingChange()->message,
            "AI created \"Fish and chips\". Accept to keep it or Undo to remove it.");

  awaitTask(pending.undo());
  EXPECT_THAT(holder->notes(), IsEmpty());
  EXPECT_TRUE(holder->storedNote(made->id)->deletedAt) << "in the trash, not gone";
  // Restoring succeeds because undo marked the note as deleted and kept its record.
  EXPECT_TRUE(holder->restoreNote(made->id));
}

TEST_F(NoteAiToolsTest, ActionItemsBecomeTasksOfTheChosenListAndUndoRemovesThem) {
  note("Meeting", "Ana sends the report. Bo books the room.");
  // The pickTaskList callback returns this pointer, so the list must be set before the tool runs.
  taskList = tasks->createList("Work");
  backend.on("POST", "/api/ai/tasks/from-note",
             ScriptedResponse::json(
                 {{"tasks", json::array({{{"text", "Send report"}}, {{"text", "Book room"}}})}}));

  EXPECT_EQ(run(NoteAiTool::tasksFromNote), NoteAiOutcome{});

  const json sent = backend.requestsTo("/api/ai/tasks/from-note").back().json();
  EXPECT_EQ(sent["listName"], "Work");
  EXPECT_EQ(sent["title"], "Meeting");
  std::vector<std::string> texts;
  // Reads the repository, so the tasks are shown to be stored, in the order of the reply.
  for (const auto& task : tasks->repository().getTasksForList(taskList->id))
    texts.push_back(task->text);
  EXPECT_THAT(texts, ElementsAre("Send report", "Book room"));
  ASSERT_TRUE(pending.pendingChange());
  EXPECT_EQ(pending.pendingChange()->message,
            "AI added 2 tasks. Accept to keep them or Undo to remove them.");
  awaitTask(pending.undo());
  EXPECT_THAT(tasks->repository().getTasksForList(taskList->id), IsEmpty());

  // No action items: the note tool's own text, and the slot is free again.
  backend.on("POST", "/api/ai/tasks/from-note", ScriptedResponse::json({{"tasks", json::array()}}));
  // An empty array is a valid answer, not an error: it gives a snack text and leaves no change to
  // accept or undo.
  EXPECT_EQ(run(NoteAiTool::tasksFromNote).snackText, "No action items in this note.");
  EXPECT_FALSE(pending.isTaken());
}

TEST_F(NoteAiToolsTest, ToolsThatStopEarlySayWhyAndChangeNothing) {
  const AppLocalizations& l10n = catalog.l10n();
  const NoteAiOutcome none{};
  // An outcome holds the result text first and the snack text second; the two helpers fill one and
  // leave the other empty.
  auto snackOf = [](std::string text) { return NoteAiOutcome{std::nullopt, std::move(text)}; };
  auto resultOf = [](std::string text) { return NoteAiOutcome{std::move(text), std::nullopt}; };

  // An empty list: nothing to choose from, no chooser.
  EXPECT_EQ(run(NoteAiTool::summarize), snackOf(l10n.aiNoNotesAvailable()));
  // The pickNote callback sets pickTitle, and no earlier run in this test opened the chooser, so
  // an empty title means that it stayed closed.
  EXPECT_TRUE(pickTitle.empty());
  // Made after the summary above, which needs an empty list; the later cases need a note to pick.
  const NotePtr a = note("Alpha", "first");

  struct Case {
    const char* name;
    NoteAiTool tool;
    std::function<void()> arrange;
    NoteAiOutcome expected;
  };
  // A row spoils one input and expects the text of that stop. The task list stays null throughout,
  // so the signed-out row for action items also shows that the missing sign-in is reported ahead
  // of a missing task list.
  const std::vector<Case> cases = {
      {"signed out, summary", NoteAiTool::summarize, [this] { session.reset(); },
       resultOf(l10n.accountSubscriptionSignInRequired())},
      {"signed out, rewrite", NoteAiTool::rewrite, [this] { session.reset(); },
       resultOf(l10n.accountSubscriptionSignInRequired())},
      {"signed out, generate", NoteAiTool::generate, [this] { session.reset(); },
       resultOf(l10n.accountSubscriptionSignInRequired())},
      {"signed out, action items", NoteAiTool::tasksFromNote, [this] { session.reset(); },
       resultOf(l10n.accountSubscriptionSignInRequired())},
      {"chooser dismissed", NoteAiTool::rewrite, [this] { pickIndex = 9; }, none},
      {"instructions cancelled", NoteAiTool::rewrite, [this] { instructions.reset(); }, none},
      {"blank prompt", NoteAiTool::generate, [this] { prompt = "  "; }, none},
      {"no task list chosen", NoteAiTool::tasksFromNote, [] {}, none},
      {"no list selected", NoteAiTool::generate, [this] { holder->selectList(std::nullopt); },
       snackOf(l10n.aiToolsNoListSelected())},
      {"slot taken", NoteAiTool::generate, [this] { pending.claim(); },
       snackOf(l10n.aiNoteChangesResolveFirst())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(run(c.tool), c.expected);
    // Puts the inputs back for the next row; otherwise the first signed-out row would make the
    // later ones stop for the same reason.
    session = AiRequestContext{"tok", "Bearer", "me@example.com"};
    instructions = "x";
    prompt = "y";
    pickIndex = 0;
    holder->selectList(list->id);
    // Runs after rows that made no claim as well, so releasing a free slot must do no harm.
    pending.releaseClaim();
  }
  // The stops come before a request is sent, so a cancelled or refused run costs no call to the
  // backend.
  EXPECT_EQ(backend.requestCount(), 0u);
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("Alpha"));
  // The title check above would miss a rewrite that kept the title; the unchanged version rules
  // that out.
  EXPECT_EQ(holder->storedNote(a->id)->version, a->version);
  EXPECT_FALSE(pending.isTaken());
}

TEST_F(NoteAiToolsTest, FailedBlankOrAbandonedAnswersStoreNothingAndFreeTheSlot) {
  const NotePtr a = note("Alpha", "first");
  // A rewrite without a body is the "no note" error, nothing stored.
  backend.on("POST", "/api/ai/notes/rewrite",
             ScriptedResponse::json({{"title", "New"}, {"content", " "}}));
  // The title alone is not enough: "New" arrives with a blank body, and the stored note keeps its
  // old title.
  EXPECT_EQ(run(NoteAiTool::rewrite).resultText, "The AI did not return a note.");
  // A wrong-shaped reply is the invalid-reply text.
  backend.on("POST", "/api/ai/notes/generate", ScriptedResponse::json({{"title", 5}}));
  // The title is a number where a string is expected, and the content is absent.
  EXPECT_EQ(run(NoteAiTool::generate).resultText, "The server returned an invalid response.");
  // The dialog went while the answer was on its way: dropped.
  backend.on("POST", "/api/ai/notes/generate",
             ScriptedResponse::json({{"title", "T"}, {"content", "C"}}));
  // Copies the usual context and swaps one callback; the others still read the fixture's fields.
  NoteAiToolsContext closing = context();
  closing.makeRepository = [this] {
    // Closing the dialog while the repository is being made lets the tool start normally and find
    // itself hidden once the answer is there.
    shown = false;
    return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend.url("")));
  };
  // The reply is a valid note, so the empty outcome and the unchanged list come from the closed
  // dialog alone.
  EXPECT_EQ(run(NoteAiTool::generate, closing), NoteAiOutcome{});

  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("Alpha"));
  EXPECT_EQ(holder->storedNote(a->id)->version, a->version);
  EXPECT_FALSE(pending.isTaken());
}

TEST_F(NoteAiToolsTest, SummariesShowTheAnswerAndTheChooserOffersTheListsNotes) {
  note("Alpha", "first");
  note("Beta", "Second thoughts");
  backend.on("POST", "/api/ai/notes/summarize",
             ScriptedResponse::json({{"summary", "  Two thoughts.  "}}));
  // Index 1 is "Beta", and the title in the recorded request confirms that the picked note was the
  // one sent.
  pickIndex = 1;
  EXPECT_EQ(run(NoteAiTool::summarize).resultText, "Two thoughts.");
  EXPECT_THAT(offered, ElementsAre("Alpha", "Beta"));
  EXPECT_EQ(backend.requestsTo("/api/ai/notes/summarize").back().json()["title"], "Beta");
  // A summary changes nothing, so there is nothing to accept or undo.
  EXPECT_FALSE(pending.isTaken());

  // The chooser's search: any letter case, in the title or only in the text.
  const auto notes = holder->notes();
  // The query is trimmed and compared without case, so " ALP " matches the start of "Alpha".
  EXPECT_THAT(titlesOf(filterNotesForQuery(notes, " ALP ")), ElementsAre("Alpha"));
  EXPECT_THAT(titlesOf(filterNotesForQuery(notes, "thoughts")), ElementsAre("Beta"));
  // An empty query filters nothing out and keeps the order.
  EXPECT_THAT(titlesOf(filterNotesForQuery(notes, "")), ElementsAre("Alpha", "Beta"));
  EXPECT_THAT(filterNotesForQuery(notes, "zebra"), IsEmpty());
}

}  // namespace
}  // namespace quorvel::testing
