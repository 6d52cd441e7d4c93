/*
 * Generates a description for a chosen document and filters documents by a search text. The tool
 * runs as one coroutine: pick a document, ask the backend, have the user confirm the text, then
 * write it. After each of these waits it checks that the dialog is still shown, and ends with an
 * empty outcome if not. Problems before the confirmation become message text, while the result of
 * the write is reported as a snack.
 */
#include "app/providers/ai/document_ai_tools.h"

#include <exception>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/repositories/ai/ai_error_message.h"

namespace quorvel {
namespace document_ai {
namespace {

constexpr const char* kInvalidReplyKey = "invalidBackendResponse";

DocumentAiOutcome message(std::string text) { return {std::move(text), std::nullopt}; }
DocumentAiOutcome snack(std::string text) { return {std::nullopt, std::move(text)}; }

// None when the request failed in a way the client did not turn into a result.
Task<std::optional<AiResult<std::string>>> describe(AiToolsContext tools, DocumentItem document) {
  try {
    std::optional<AiRequestContext> session =
        tools.requestContext ? tools.requestContext() : std::nullopt;
    if (!session) {
      // A missing session becomes an ordinary failed result, so the caller handles it like a
      // failed request.
      co_return AiResult<std::string>::err("The backend is unavailable.", "backendUnavailable");
    }
    std::unique_ptr<AiRepository> ai = tools.client();
    co_return co_await ai->describeDocument(session->token, std::move(document),
                                            session->tokenType);
  } catch (const std::exception& error) {
    debugLog(std::string("could not describe a document: ") + error.what());
  } catch (...) {
    debugLog("could not describe a document");
  }
  co_return std::nullopt;
}

// False when the document is gone or the store refused the write.
bool applyDescription(DocumentsProvider& documents, const DocumentItem& document,
                      const std::string& description) {
  try {
    // A null return and a thrown std::exception both end as false, which the caller turns into the
    // failure snack.
    return documents.applyGeneratedDescription(document, description) != nullptr;
  } catch (const std::exception& error) {
    debugLog(std::string("could not write a generated description: ") + error.what());
  }
  return false;
}

Task<DocumentAiOutcome> generateDescription(DocumentAiToolsContext context) {
  DocumentPtr document;
  if (context.pickDocument) {
    document = co_await context.pickDocument(
        context.catalog->l10n().documentsGenerateDescription(), context.documents->items());
  }
  if (!document || !context.shown()) co_return DocumentAiOutcome{};
  // Only the base part of the context is copied into the helper, which needs the session and the
  // client but not the document holder.
  std::optional<AiResult<std::string>> answer =
      co_await describe(context, *document);
  if (!context.shown()) co_return DocumentAiOutcome{};
  const AppLocalizations* l10n = &context.catalog->l10n();
  if (!answer) co_return message(resolveAiErrorMessage(*l10n, kInvalidReplyKey));
  if (!answer->isOk) co_return message(resolveAiErrorMessage(*l10n, aiFailureKey(*answer)));
  // A missing value and one made of blanks both trim to nothing and count as an invalid reply, so
  // an empty text never reaches the confirmation.
  const std::string description(trimUnicode(answer->value.value_or("")));
  if (description.empty()) co_return message(resolveAiErrorMessage(*l10n, kInvalidReplyKey));
  bool apply = false;
  if (context.confirmDescription) apply = co_await context.confirmDescription(description);
  if (!apply || !context.shown()) co_return DocumentAiOutcome{};
  // Read again after the waits, so the text comes from the catalog's current localizations.
  l10n = &context.catalog->l10n();
  co_return snack(applyDescription(*context.documents, *document, description)
                      ? l10n->documentsGenerateDescriptionSuccess()
                      : l10n->documentsGenerateDescriptionFailed());
}

}  // namespace
}  // namespace document_ai

Task<DocumentAiOutcome> runDocumentAiTool(DocumentAiTool tool, DocumentAiToolsContext context) {
  static_cast<void>(tool);  // the one tool
  co_return co_await document_ai::generateDescription(std::move(context));
}

std::vector<DocumentPtr> filterDocumentsForQuery(const std::vector<DocumentPtr>& documents,
                                                 const std::string& query) {
  const std::string needle = toLowerCase(trimUnicode(query));
  if (needle.empty()) return documents;
  std::vector<DocumentPtr> found;
  for (const DocumentPtr& document : documents) {
    for (const std::string* field : {&document->title, &document->fileName, &document->notes}) {
      if (toLowerCase(*field).find(needle) != std::string::npos) {
        found.push_back(document);
        // One matching field is enough; going on could add the same document up to three times.
        break;
      }
    }
  }
  return found;
}

}  // namespace quorvel
