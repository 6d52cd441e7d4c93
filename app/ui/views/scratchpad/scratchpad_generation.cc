#include "app/ui/views/scratchpad/scratchpad_generation.h"

#include <regex>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/note_body/note_plain_text.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_action_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"

namespace quorvel::ui {

std::vector<std::string> scratchpadParagraphs(std::string_view text) {
  // ECMAScript has no \s for U+2022, so the bullet is spelled out as its UTF-8 bytes.
  static const std::regex marker(R"(^(\[[ xX]\]\s*|[-*]\s*|\xE2\x80\xA2\s*|\d+[.)]\s*))");
  std::vector<std::string> paragraphs;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(trimUnicode(text.substr(start, end - start)));
    line = std::regex_replace(line, marker, "", std::regex_constants::format_first_only);
    if (!line.empty()) paragraphs.push_back(std::move(line));
    start = end + 1;
  }
  return paragraphs;
}

namespace {

bool isTextSource(const ScratchpadBlock& block) {
  return block.type == ScratchpadBlockType::text ||
         (block.type == ScratchpadBlockType::handwriting && !trimUnicode(block.text).empty());
}

std::string pageTitle(const ScratchpadPage& page, const AppLocalizations& l10n) {
  std::string_view name = trimUnicode(page.name);
  return name.empty() ? l10n.scratchpad() : std::string(name);
}

}  // namespace

void ScratchpadView::showGenerateMenu() {
  ScratchpadPagePtr page = services_.scratchpad.currentPage();
  if (!page || page->activeBlocks().empty()) {
    showMessage(services_.catalog.l10n().scratchpadEmptyForGeneration());
    return;
  }
  std::vector<ScratchpadActionItem> items;
  if (services_.tasks)
    items.push_back({"checklist", &AppLocalizations::scratchpadGenerateTasks,
                     static_cast<int>(ScratchpadGenerateAction::tasks)});
  if (services_.notes)
    items.push_back({"note", &AppLocalizations::scratchpadGenerateNote,
                     static_cast<int>(ScratchpadGenerateAction::note)});
  showScratchpadActionDialog(
      *this, services_.catalog, &tabTheme(), &AppLocalizations::scratchpadGenerateTitle,
      std::move(items), [this, watch = alive_.watch(), page](std::optional<int> chosen) {
        if (!watch.alive() || !chosen) return;
        spawn(generate(static_cast<ScratchpadGenerateAction>(*chosen), page),
              "scratchpad generate");
      });
}

Task<void> ScratchpadView::generate(ScratchpadGenerateAction action,
                                    std::shared_ptr<const ScratchpadPage> page) {
  AliveToken::Watch watch = alive_.watch();
  const AppLocalizations& l10n = services_.catalog.l10n();
  // Whether every block of the page was carried over: only then may the page be deleted.
  std::optional<bool> complete;
  try {
    co_await runBusy([&]() -> Task<void> {
      if (action == ScratchpadGenerateAction::note) complete = generateNote(*page);
      else if (action == ScratchpadGenerateAction::tasks) complete = generateTasks(*page);
      co_return;
    });
  } catch (const std::exception& error) {
    debugLog(std::string("scratchpad generation failed: ") + error.what());
    if (watch.alive()) showMessage(l10n.scratchpadActionFailed());
    co_return;
  }
  if (!watch.alive() || !complete || !*complete) co_return;
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.scratchpadDeleteAfterGenerateTitle(),
                                        .message = l10n.scratchpadDeleteAfterGenerateMessage(),
                                        .cancelLabel = l10n.scratchpadKeepScratchpad(),
                                        .confirmLabel = l10n.scratchpadDeleteScratchpad(),
                                        .tabTheme = &tabTheme()},
                    [this, watch, pageId = page->id](std::optional<bool> yes) {
                      if (!watch.alive() || !yes || !*yes) return;
                      services_.scratchpad.deletePage(pageId);
                    });
}

// One note of the page's plain text. Pages with pictures, drawings or files are not carried over
// whole, so they make no delete offer (false).
std::optional<bool> ScratchpadView::generateNote(const ScratchpadPage& page) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::string content = ScratchpadProvider::plainTextOfPage(page, l10n);
  if (trimUnicode(content).empty()) {
    showMessage(l10n.scratchpadEmptyForGeneration());
    return std::nullopt;
  }
  std::string listId = ensureInboxListId(*services_.notes);
  services_.notes->createNote(noteContentJsonFromPlainText(content), listId,
                              pageTitle(page, l10n), NewNoteFields{.projectId = page.projectId});
  showMessage(l10n.scratchpadCreatedNote());
  for (const ScratchpadBlock& block : page.activeBlocks())
    if (!isTextSource(block)) return false;
  return true;
}

// Tasks from the text sources' paragraphs in page order; other blocks are not carried over.
std::optional<bool> ScratchpadView::generateTasks(const ScratchpadPage& page) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::vector<std::string> titles;
  bool whole = true;
  for (const ScratchpadBlock& block : page.activeBlocks()) {
    if (!isTextSource(block)) {
      whole = false;
      continue;
    }
    for (std::string& title : scratchpadParagraphs(block.text)) titles.push_back(std::move(title));
  }
  if (titles.empty()) {
    showMessage(l10n.scratchpadEmptyForGeneration());
    return std::nullopt;
  }
  std::string listId = ensureInboxListId(*services_.tasks);
  for (const std::string& title : titles)
    services_.tasks->createTask(listId, title, NewTaskFields{.projectId = page.projectId});
  showMessage(l10n.scratchpadCreatedTasks(static_cast<int64_t>(titles.size())));
  return whole;
}

}  // namespace quorvel::ui
