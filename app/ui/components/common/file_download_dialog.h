#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/services/backend_api_service.h"
#include "app/services/local_file.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// Fetches the file, honouring the cancel test and reporting progress.
using FileDownloadStep = std::function<Task<std::optional<LocalFile>>(
    DownloadCancellationTest isCancelled, DownloadProgress onProgress)>;

// Downloads a file with progress and a cancel button; neither the barrier nor Escape dismisses
// it. Cancel only asks the download to stop at its next chunk. A failure stays in the dialog
// (the server no longer has the file, or the download failed) until Close. Answers the fetched
// file, or none when cancelled or closed after a failure.
std::shared_ptr<DialogHandle<LocalFile>> showFileDownloadDialog(
    Gtk::Widget& context, const std::string& fileName, const TabTheme* tabTheme,
    const CatalogHolder& catalog, FileDownloadStep step, DialogCallback<LocalFile> onResult);

}  // namespace quorvel::ui
