#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/repositories/portability/account_export_zip.h"

namespace quorvel {

enum class AccountExportSaveResult { saved, cancelled, tooLarge };

// Asks where the archive goes and puts it there. The desktop saves by path, so `tooLarge` (a
// platform whose dialog needs the bytes) never comes.
class AccountExportSaver {
 public:
  // The save dialog with the suggested name: the chosen path, or none when it was closed.
  using SaveDialog = std::function<Task<std::optional<std::string>>(std::string suggestedName)>;

  explicit AccountExportSaver(SaveDialog dialog) : dialog_(std::move(dialog)) {}

  // The copy runs on a worker; its failure propagates.
  Task<AccountExportSaveResult> save(AccountExportArchive archive, std::string fileName);

 private:
  SaveDialog dialog_;
};

}  // namespace quorvel
