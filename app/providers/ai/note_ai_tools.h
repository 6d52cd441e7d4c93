#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/providers/ai/ai_tools_context.h"
#include "app/providers/notes/notes_provider.h"

namespace quorvel {

// The four tools of the notes module's assistant, in the order shown.
enum class NoteAiTool { summarize, rewrite, tasksFromNote, generate };

// Rewrite and generate change notes: they need the assistant slot free before they start.
bool changesNotes(NoteAiTool tool);

// What the tools dialog shows when a tool ends; it closes in every case but a refusal.
struct NoteAiOutcome {
  std::optional<std::string> resultText;  // the result dialog
  std::optional<std::string> snackText;

  friend bool operator==(const NoteAiOutcome&, const NoteAiOutcome&) = default;
};

// Everything a tool works with.
struct NoteAiToolsContext : AiToolsContext {
  NotesProvider* notes = nullptr;
  // The note chooser, given the tool's title and the candidates; none when dismissed.
  std::function<Task<NotePtr>(std::string title, std::vector<NotePtr> candidates)> pickNote;
  // The rewrite instructions (empty goes on); none when cancelled.
  std::function<Task<std::optional<std::string>>()> askInstructions;
  // The description of a new note; none or blank stops quietly.
  std::function<Task<std::optional<std::string>>()> askPrompt;
  // Where action items go; none when the choice was dismissed.
  std::function<Task<TaskListPtr>()> pickTaskList;
  TaskAiTarget* tasks = nullptr;
};

// A change-making tool while the assistant slot is taken: the resolve-first snack, before the tool
// starts (the dialog stays open). None when the tool may run.
std::optional<std::string> refuseNoteAiTool(NoteAiTool tool, const AiPendingChangeProvider& pending,
                                            const AppLocalizations& l10n);

// Runs one tool to its end. Rewrite and generate apply their answer at once and leave it on the
// keep-or-undo card; every other way out gives the slot back. Errors other than backend failures
// pass on (after the slot is given back).
Task<NoteAiOutcome> runNoteAiTool(NoteAiTool tool, NoteAiToolsContext context);

// The notes the note tools choose from: the selected list's, else the notes the page shows.
std::vector<NotePtr> noteAiCandidates(const NotesProvider& notes);
// The select-note dialog's filter: the trimmed, lower-cased query in the lower-cased title or
// preview text; an empty query keeps every note.
std::vector<NotePtr> filterNotesForQuery(const std::vector<NotePtr>& notes,
                                         const std::string& query);

}  // namespace quorvel
