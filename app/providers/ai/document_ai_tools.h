#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/providers/ai/ai_tools_context.h"
#include "app/providers/documents/documents_provider.h"

namespace quorvel {

// The tools of the documents module's assistant, in the order shown.
enum class DocumentAiTool { generateDescription };

// What the tools dialog shows when a tool ends; it closes in every case.
struct DocumentAiOutcome {
  std::optional<std::string> messageText;  // the message dialog, titled by the tool
  std::optional<std::string> snackText;

  friend bool operator==(const DocumentAiOutcome&, const DocumentAiOutcome&) = default;
};

// Everything a tool works with.
struct DocumentAiToolsContext : AiToolsContext {
  DocumentsProvider* documents = nullptr;
  // The document chooser, given the tool's title and the candidates; none when dismissed.
  std::function<Task<DocumentPtr>(std::string title, std::vector<DocumentPtr> candidates)>
      pickDocument;
  // The description shown to be read: true on Apply, false on Cancel or a click outside.
  std::function<Task<bool>(std::string description)> confirmDescription;
};

// Runs one tool to its end. Every failure, also one the client does not turn into a result,
// ends in the message text.
Task<DocumentAiOutcome> runDocumentAiTool(DocumentAiTool tool, DocumentAiToolsContext context);

// The document choice's filter: the trimmed, lower-cased query in the lower-cased title, file
// name or notes; an empty query keeps every document, in the order given.
std::vector<DocumentPtr> filterDocumentsForQuery(const std::vector<DocumentPtr>& documents,
                                                 const std::string& query);

}  // namespace quorvel
