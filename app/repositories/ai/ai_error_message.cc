/*
 * Finds the text for an assistant failure by walking a table of keys and AppLocalizations getters.
 * One key is answered before the table because its getter takes a count, and an unmatched key
 * falls through to aiUnavailable.
 */
#include "app/repositories/ai/ai_error_message.h"

#include <array>
#include <utility>

namespace quorvel {
namespace {

using Message = const std::string& (AppLocalizations::*)() const;

// Keep the size equal to the number of entries: a spare slot would hold an empty key and a null
// getter, which an empty key would match and call. Getters must take no argument.
constexpr std::array<std::pair<std::string_view, Message>, 12> kMessages = {{
    {"aiPromptTooLong", &AppLocalizations::aiPromptTooLong},
    {"aiUnavailable", &AppLocalizations::aiUnavailable},
    {"aiNoTasksDueToday", &AppLocalizations::dueTodayEmpty},
    {"aiNoTasksInList", &AppLocalizations::aiNoTasksInList},
    {"aiNoTasksGenerated", &AppLocalizations::aiNoTasksGenerated},
    {"aiNoNotesAvailable", &AppLocalizations::aiNoNotesAvailable},
    {"aiNoNoteContent", &AppLocalizations::aiNoNoteContent},
    {"aiNoNoteGenerated", &AppLocalizations::aiNoNoteGenerated},
    {"aiNoDocumentText", &AppLocalizations::aiNoDocumentText},
    {"requestTimedOut", &AppLocalizations::requestTimedOut},
    {"backendUnavailable", &AppLocalizations::backendUnavailable},
    {"invalidBackendResponse", &AppLocalizations::invalidBackendResponse},
}};

}  // namespace

std::string resolveAiErrorMessage(const AppLocalizations& l10n, std::string_view key) {
  if (key == "aiNoEventsGenerated") return l10n.eventsAiGeneratedEventsCount(0);
  for (const auto& [name, message] : kMessages) {
    if (name == key) return (l10n.*message)();
  }
  return l10n.aiUnavailable();
}

}  // namespace quorvel
