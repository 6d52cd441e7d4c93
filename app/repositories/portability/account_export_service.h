#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/document_item.h"
#include "app/repositories/portability/account_export.h"
#include "app/repositories/portability/account_export_zip.h"

namespace quorvel {

class ManagedFileService;

// What the page gathers from the module holders for one export. Records are immutable, so the
// worker reads them while the holders go on.
struct AccountExportInput {
  AccountExport::Lists documentLists;
  std::vector<std::shared_ptr<const DocumentItem>> documents;  // newest first
  AccountExport::Events events;
  std::string fileName;
  AccountExport::Lists noteLists;
  AccountExport::Notes notes;
  ExportNameMap tagNames;
  AccountExport::Lists taskLists;
  AccountExport::Tasks tasks;
};

// Turns the records into the zip of the account export. Only files below the managed root go in:
// a record naming any other path (an absolute path elsewhere, "..", a link leading out) is listed
// in MISSING.txt instead.
class AccountExportService {
 public:
  explicit AccountExportService(ManagedFileService& files,
                                AccountExportFolders folders = AccountExportFolders::platform());

  // The plan, the checks of the device files and the zip all run on a worker; the UI thread only
  // hands the records over. Fails after removing what it made.
  Task<AccountExportArchive> build(AccountExportInput input,
                                   std::shared_ptr<ExportProgress> progress = nullptr);

  // The blocking part of build, for the worker (and tests).
  static AccountExportJob prepare(const AccountExportInput& input, const std::string& managedRoot);

 private:
  ManagedFileService& files_;
  AccountExportFolders folders_;
};

}  // namespace quorvel
