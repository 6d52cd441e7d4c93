/*
 * Turns the gathered records into a job for the zip writer and runs it on a worker. There prepare
 * takes the texts and note paths from AccountExport::plan, checks on disk which pictures and
 * documents exist, and sorts the documents into files and missing ones. build adds the folders and
 * the progress to the job before the zip is written.
 */
#include "app/repositories/portability/account_export_service.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "app/common/async/worker.h"
#include "app/common/note_body/note_images.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {
namespace {

bool isRegularFile(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link as the last part of the path does not
  // count, even when it leads to a regular file.
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The managed file of a stored path, when it is a file below the root; else "".
std::string deviceFile(const std::string& root, std::string_view storedPath) {
  std::string path = resolveManagedPath(root, storedPath);
  return isRegularFile(path) ? path : std::string();
}

}  // namespace

AccountExportService::AccountExportService(ManagedFileService& files, AccountExportFolders folders)
    : files_(files), folders_(std::move(folders)) {}

AccountExportJob AccountExportService::prepare(const AccountExportInput& input,
                                               const std::string& managedRoot) {
  AccountExportPlan plan = AccountExport::plan(input.events, input.noteLists, input.notes,
                                               input.tagNames, input.taskLists, input.tasks);
  AccountExportJob job;
  job.fileName = input.fileName;
  job.managedRoot = managedRoot;
  job.entries.reserve(plan.entries.size());
  for (ExportEntry& entry : plan.entries) {
    job.entries.push_back(ZipBytesEntry{std::move(entry.path), std::move(entry.bytes)});
  }

  for (const auto& note : input.notes) {
    // The same filter as in plan, so pictures are looked up just for notes that will be written.
    if (!note || note->deletedAt) continue;
    for (const std::string& source : localNoteImageSources(note->contentJson)) {
      // A source found once is not checked again, however many notes embed it.
      if (job.notes.picturesOnDevice.contains(source) || !isManagedNoteImagePath(source)) continue;
      std::string path = deviceFile(managedRoot, source);
      if (!path.empty()) job.notes.picturesOnDevice.emplace(source, std::move(path));
    }
  }
  job.notes.notes = std::move(plan.notes);

  ExportNameMap documentLists;
  for (const auto& list : input.documentLists) {
    if (list && !list->deletedAt) documentLists[list->id] = list->name;
  }
  std::set<std::string> usedPaths;
  for (const auto& document : input.documents) {
    if (!document || document->deletedAt) continue;
    // The archive path is reserved before the file is checked, so a missing document keeps its
    // name. If the first of two "a.pdf" in a list is missing, it is listed as "a.pdf" and the
    // second is stored as "a (2).pdf".
    std::string archivePath = AccountExport::documentPath(*document, documentLists, usedPaths);
    std::string path = deviceFile(managedRoot, document->filePath);
    if (path.empty()) {
      job.missing.push_back(std::move(archivePath));
    } else {
      job.files.push_back(ZipFileEntry{std::move(archivePath), std::move(path)});
    }
  }
  return job;
}

Task<AccountExportArchive> AccountExportService::build(AccountExportInput input,
                                                       std::shared_ptr<ExportProgress> progress) {
  // The root is fixed here, on the UI thread; the worker only reads the copy.
  std::string root = files_.root();
  // The folders are copied into the closure, so the worker does not reach back into the service.
  auto work = [input = std::move(input), root = std::move(root), folders = folders_,
               progress = std::move(progress)]() {
    AccountExportJob job = prepare(input, root);
    job.folders = folders;
    job.progress = progress;
    return writeAccountExportZip(job);
  };
  co_return co_await runOnWorker(std::move(work));
}

}  // namespace quorvel
