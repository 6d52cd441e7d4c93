/*
 * Asks for a target path through the dialog and copies the finished archive there on a worker;
 * closing the dialog ends the call as cancelled, with the archive left in place.
 */
#include "app/repositories/portability/account_export_saver.h"

#include "app/common/async/worker.h"

namespace quorvel {

Task<AccountExportSaveResult> AccountExportSaver::save(AccountExportArchive archive,
                                                       std::string fileName) {
  auto choosing = dialog_(std::move(fileName));
  std::optional<std::string> target = co_await std::move(choosing);
  if (!target) co_return AccountExportSaveResult::cancelled;
  // Archive and path move into the closure, so the worker owns what it reads.
  auto copy = [archive = std::move(archive), target = std::move(*target)] {
    copyArchive(archive, target);
  };
  co_await runOnWorker(std::move(copy));
  co_return AccountExportSaveResult::saved;
}

}  // namespace quorvel
