// The task sheet's files: picked, opened, and fetched when this device has no copy.
#include "app/ui/components/tasks/task_detail_sheet.h"

#include <filesystem>

#include "app/common/files/media_types.h"
#include "app/common/uuid.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/components/tasks/task_detail_sheet_parts.h"
#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::ui {
// Adds the file to the form's fields; the task itself is not touched until a save. The id goes
// into picked_, which is how openAttachment recognises a file that still lies where the user chose
// it.
void TaskDetailSheet::addAttachmentFile(const std::string& path) {
  std::error_code error;
  // The overload with an error code does not throw. On failure it returns the largest unsigned
  // value, so the size is recorded as 0 below instead of that number.
  const auto size = std::filesystem::file_size(path, error);
  const std::filesystem::path file(path);
  TaskAttachment attachment;
  attachment.id = newUuidV4();
  attachment.fileName = file.filename().string();
  attachment.filePath = path;
  attachment.fileSize = error ? 0 : static_cast<int64_t>(size);
  attachment.mimeType = mimeTypeForFileName(attachment.fileName);
  attachment.createdAt = DateTime::now();
  // Until the save takes it into managed storage, the file is where the user picked it.
  picked_.insert(attachment.id);
  // The attachment is moved away here, so its id has to be in picked_ before this.
  fields_.attachments.push_back(std::move(attachment));
  refreshAttachments();
}

void TaskDetailSheet::openFilePicker() {
  if (!services_.fileDialog) return;
  OpenFileOptions options;
  options.title = services_.catalog.l10n().taskAddAttachment();
  services_.fileDialog->openFiles(options,
                                  [this, watch = alive_.watch()](std::vector<std::string> paths) {
                                    // The file dialog may answer after the sheet is gone. The
                                    // watch is tested before open(), since open() reads a member
                                    // of the sheet. An empty list means no file was chosen.
                                    if (paths.empty() || !watch || !open()) return;
                                    addAttachmentFile(paths.front());
                                  });
}

// Tries the sources in order: the user's own file for a fresh pick, then a copy on this device,
// then a download.
void TaskDetailSheet::openAttachment(const TaskAttachment& attachment) {
  if (picked_.contains(attachment.id)) return openFile(attachment.filePath);
  auto file = services_.tasks.lookupAttachmentFile(attachment);
  if (file && !file->path.empty()) return openFile(file->path);
  // Without a storage path there is nothing to fetch. The isNew() test also keeps a new sheet away
  // from downloadAttachment, which reads task_->id.
  if (isNew() || attachment.storagePath.empty()) {
    showSnack(services_.catalog.l10n().documentsExternalOpenMissing());
    return;
  }
  downloadAttachment(attachment);
}

void TaskDetailSheet::downloadAttachment(const TaskAttachment& attachment) {
  // Signed out: nothing to download with, and nothing to say.
  auto session = services_.session ? services_.session() : std::nullopt;
  if (!session) return;
  // The first closure does the fetching with its own copies and the provider, and does not touch
  // the sheet. The second one does, and so checks the watch first.
  showFileDownloadDialog(
      *this, attachment.fileName, task_sheet::theme(), services_.catalog,
      [&tasks = services_.tasks, attachment, session, taskId = task_->id](
          DownloadCancellationTest isCancelled, DownloadProgress onProgress) {
        return tasks.ensureAttachmentAvailable(attachment, session->first, std::move(isCancelled),
                                               std::move(onProgress), taskId, session->second);
      },
      [this, watch = alive_.watch(), id = attachment.id](std::optional<LocalFile> file) {
        if (!watch.alive() || !file || file->path.empty() || !open()) return;
        // The store recorded where the file now lies; a save must keep that, not the old row.
        for (const auto& stored : services_.tasks.repository().getAllTasks()) {
          // Within this task, only the path of the attachment with the fetched id is copied into
          // the form, so other unsaved edits stay as they are.
          if (stored->id != task_->id) continue;
          for (const auto& fetched : stored->attachments)
            for (auto& shown : fields_.attachments)
              if (shown.id == id && fetched.id == id) shown.filePath = fetched.filePath;
        }
        refreshAttachments();
        openFile(file->path);
      });
}

void TaskDetailSheet::openFile(const std::string& path) {
  openLocalFile(*this, LocalFile{.path = path, .bytes = std::nullopt}, services_.catalog,
                services_.opener);
}

}  // namespace quorvel::ui
