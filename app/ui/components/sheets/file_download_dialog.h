#pragma once

#include <gtkmm.h>

#include <cstdint>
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

// Fetches, honouring the cancel test and reporting progress.
template <typename T>
using DownloadStepOf = std::function<Task<std::optional<T>>(DownloadCancellationTest isCancelled,
                                                            DownloadProgress onProgress)>;
// One file.
using FileDownloadStep = DownloadStepOf<LocalFile>;
// Several files, answering how many came.
using FilesDownloadStep = DownloadStepOf<int64_t>;

// Downloads a file with progress and a cancel button; neither the barrier nor Escape dismisses
// it. Cancel only asks the download to stop at its next chunk. A failure stays in the dialog
// (the server no longer has the file, or the download failed) until Close. Answers the fetched
// file, or none when cancelled or closed after a failure.
std::shared_ptr<DialogHandle<LocalFile>> showFileDownloadDialog(
    Gtk::Widget& context, const std::string& fileName, const TabTheme* tabTheme,
    const CatalogHolder& catalog, FileDownloadStep step, DialogCallback<LocalFile> onResult);
// The same dialog over several files under one heading ("3 files"), progress over their summed
// sizes; answers the step's count.
std::shared_ptr<DialogHandle<int64_t>> showFilesDownloadDialog(
    Gtk::Widget& context, const std::string& heading, const TabTheme* tabTheme,
    const CatalogHolder& catalog, FilesDownloadStep step, DialogCallback<int64_t> onResult);

}  // namespace quorvel::ui
