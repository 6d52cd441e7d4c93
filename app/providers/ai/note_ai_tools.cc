/*
 * Runs the notes assistant: summaries, rewrites, task extraction and new notes, plus the helpers
 * that pick and filter notes for it. Tools that work on an existing note first go through the same
 * picking step, whose `stop` outcome ends them early. Rewriting and generating claim the shared
 * slot, change the note store at once and then show a pending change whose undo reverses the step.
 * The claim's guard frees the slot on every exit before that.
 */
#include "app/providers/ai/note_ai_tools.h"

#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/repositories/ai/ai_error_message.h"

namespace quorvel {
namespace {

NoteAiOutcome result(std::string text) { return {std::move(text), std::nullopt}; }
NoteAiOutcome snack(std::string text) { return {std::nullopt, std::move(text)}; }
// Without a session (a guest) nothing is sent: the tools need an account.
NoteAiOutcome needsAccount(const AppLocalizations& l10n) {
  return result(l10n.accountSubscriptionSignInRequired());
}

template <typename T>
NoteAiOutcome failureOf(const AiResult<T>& answer, const AppLocalizations& l10n) {
  return result(resolveAiErrorMessage(l10n, aiFailureKey(answer)));
}

// The note the tool works on; none (with the snack when there was nothing to choose from).
struct Picked {
  NotePtr note;
  std::optional<NoteAiOutcome> stop;
};

// Reports either a note or a `stop`, never both, so callers check `stop` first and may then use
// the note without a null check.
Task<Picked> pickNote(const NoteAiToolsContext& context, std::string title) {
  std::vector<NotePtr> candidates = noteAiCandidates(*context.notes);
  if (candidates.empty()) {
    co_return Picked{nullptr, snack(context.catalog->l10n().aiNoNotesAvailable())};
  }
  NotePtr note;
  if (context.pickNote) note = co_await context.pickNote(std::move(title), std::move(candidates));
  co_return Picked{note, note ? std::nullopt : std::optional(NoteAiOutcome{})};
}

Task<NoteAiOutcome> summarize(NoteAiToolsContext context) {
  Picked picked = co_await pickNote(context, context.catalog->l10n().aiToolsSummarizeNote());
  if (picked.stop) co_return *picked.stop;
  // A summary changes no note, so this tool neither claims the slot nor is refused while a change
  // is pending.
  auto session = context.requestContext();
  if (!session) co_return needsAccount(context.catalog->l10n());
  auto ai = context.client();
  auto answer = co_await ai->summarizeNote(session->token, *picked.note, session->tokenType);
  if (!context.shown()) co_return NoteAiOutcome{};
  if (!answer.isOk) co_return failureOf(answer, context.catalog->l10n());
  co_return result(answer.value.value_or(""));
}

Task<NoteAiOutcome> rewrite(NoteAiToolsContext context) {
  Picked picked = co_await pickNote(context, context.catalog->l10n().aiToolsRewriteNote());
  if (picked.stop) co_return *picked.stop;
  // The note as picked is the copy the undo writes back.
  const NotePtr copy = picked.note;
  std::optional<std::string> instructions;
  if (context.askInstructions) instructions = co_await context.askInstructions();
  // Only a dismissed question or a closed dialog stops here. Empty instructions go on to the
  // request, unlike the empty prompt in `generate`.
  if (!instructions || !context.shown()) co_return NoteAiOutcome{};
  const AppLocalizations* l10n = &context.catalog->l10n();
  auto session = context.requestContext();
  if (!session) co_return needsAccount(*l10n);
  AiPendingChangeProvider& pending = *context.pending;
  // The questions are already answered, so the slot is held only for the request and the change.
  if (!pending.claim()) co_return snack(l10n->aiNoteChangesResolveFirst());
  AiClaimGuard claim(pending);
  auto ai = context.client();
  auto answer = co_await ai->rewriteNote(session->token, std::string(trimUnicode(*instructions)),
                                         *copy, session->tokenType);
  if (!context.shown()) co_return NoteAiOutcome{};
  l10n = &context.catalog->l10n();
  if (!answer.isOk || !answer.value) co_return failureOf(answer, *l10n);
  NotesProvider* notes = context.notes;
  // Applied before the card is shown. When this returns false, the early return releases the claim
  // and no undo is offered.
  if (!notes->applyAiRewrite(answer.value->content, copy, answer.value->title)) {
    co_return result(resolveAiErrorMessage(*l10n, "aiNoNoteGenerated"));
  }
  if (pending.showPendingChange(
          l10n->aiNoteChangesRewriteReady(std::string(trimUnicode(copy->title))),
          []() -> Task<void> { co_return; },
          [notes, copy]() -> Task<void> {
            notes->restoreNoteSnapshot(copy);
            co_return;
          }))
    claim.handOver();
  co_return NoteAiOutcome{};
}

Task<NoteAiOutcome> tasksFromNote(NoteAiToolsContext context) {
  Picked picked = co_await pickNote(context, context.catalog->l10n().aiToolsTasksFromNote());
  if (picked.stop) co_return *picked.stop;
  if (!context.shown()) co_return NoteAiOutcome{};
  auto session = context.requestContext();
  if (!session) co_return needsAccount(context.catalog->l10n());
  // The picker and the captured note let the shared flow run without knowing about notes. It
  // claims the slot itself, so this tool must not claim first, or the flow would refuse.
  TaskExtraction steps{context.pickTaskList,
                       [note = picked.note](AiRepository& ai, const AiRequestContext& session,
                                            const TaskList& list) {
                         return ai.tasksFromNote(session.token, list, *note, session.tokenType);
                       },
                       context.catalog->l10n().aiTasksFromNoteNone()};
  std::optional<std::string> text =
      co_await runTaskExtraction(context, context.tasks, std::move(*session), std::move(steps));
  co_return text ? snack(std::move(*text)) : NoteAiOutcome{};
}

Task<NoteAiOutcome> generate(NoteAiToolsContext context) {
  const AppLocalizations* l10n = &context.catalog->l10n();
  // Read before the prompt: the note goes to the list selected now, even if the selection changes
  // while the user types.
  NoteListPtr list = context.notes->selectedList();
  if (!list) co_return snack(l10n->aiToolsNoListSelected());
  std::optional<std::string> prompt;
  if (context.askPrompt) prompt = co_await context.askPrompt();
  if (!prompt || !context.shown()) co_return NoteAiOutcome{};
  const std::string text(trimUnicode(*prompt));
  // Blank text ends the tool silently, the same as a dismissed prompt.
  if (text.empty()) co_return NoteAiOutcome{};
  l10n = &context.catalog->l10n();
  auto session = context.requestContext();
  if (!session) co_return needsAccount(*l10n);
  AiPendingChangeProvider& pending = *context.pending;
  if (!pending.claim()) co_return snack(l10n->aiNoteChangesResolveFirst());
  AiClaimGuard claim(pending);
  auto ai = context.client();
  auto answer = co_await ai->generateNote(session->token, *list, text, session->tokenType);
  if (!context.shown()) co_return NoteAiOutcome{};
  l10n = &context.catalog->l10n();
  if (!answer.isOk || !answer.value) co_return failureOf(answer, *l10n);
  // The prompt stands in for a blank title: the prompt " Trip plan " with a title of spaces gives
  // "Trip plan". A title with other characters is passed on untrimmed.
  const std::string title = trimUnicode(answer.value->title).empty() ? text : answer.value->title;
  NotesProvider* notes = context.notes;
  NotePtr note = notes->createNoteFromAiDraft(answer.value->content, list->id, title);
  if (pending.showPendingChange(
          l10n->aiNoteChangesGenerateReady(std::string(trimUnicode(note->title))),
          []() -> Task<void> { co_return; },
          [notes, id = note->id]() -> Task<void> {
            // A std::exception from the deletion is logged and goes no further, so the undo then
            // ends like a successful one and the slot is freed.
            try {
              notes->deleteNote(id);
            } catch (const std::exception& error) {
              debugLog(std::string("could not undo AI note: ") + error.what());
            }
            co_return;
          }))
    claim.handOver();
  co_return NoteAiOutcome{};
}

}  // namespace

bool changesNotes(NoteAiTool tool) {
  // Extraction writes tasks, not notes, so it isn't listed here; its own flow still checks the
  // slot.
  return tool == NoteAiTool::rewrite || tool == NoteAiTool::generate;
}

std::optional<std::string> refuseNoteAiTool(NoteAiTool tool, const AiPendingChangeProvider& pending,
                                            const AppLocalizations& l10n) {
  // This only looks at the slot and takes nothing. The tools still claim it later, because it may
  // be taken between this check and the request.
  if (!changesNotes(tool) || !pending.isTaken()) return std::nullopt;
  return l10n.aiNoteChangesResolveFirst();
}

std::vector<NotePtr> noteAiCandidates(const NotesProvider& notes) {
  // With a list selected, the choice is limited to that list's notes.
  if (const auto& listId = notes.selectedListId()) return notes.notesForList(*listId);
  return notes.notes();
}

std::vector<NotePtr> filterNotesForQuery(const std::vector<NotePtr>& notes,
                                         const std::string& query) {
  // The query " TRIP " becomes "trip" and matches the title "Road Trip"; a query of blanks keeps
  // every note.
  const std::string needle = toLowerCase(trimUnicode(query));
  if (needle.empty()) return notes;
  std::vector<NotePtr> found;
  for (const NotePtr& note : notes) {
    if (toLowerCase(note->title).find(needle) != std::string::npos ||
        toLowerCase(note->previewText()).find(needle) != std::string::npos) {
      found.push_back(note);
    }
  }
  return found;
}

Task<NoteAiOutcome> runNoteAiTool(NoteAiTool tool, NoteAiToolsContext context) {
  switch (tool) {
    case NoteAiTool::summarize:
      co_return co_await summarize(std::move(context));
    case NoteAiTool::rewrite:
      co_return co_await rewrite(std::move(context));
    case NoteAiTool::tasksFromNote:
      co_return co_await tasksFromNote(std::move(context));
    case NoteAiTool::generate:
      co_return co_await generate(std::move(context));
  }
  co_return NoteAiOutcome{};
}

}  // namespace quorvel
