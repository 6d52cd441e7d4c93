/*
 * Builds the base of a module store, which borrows the box store and the file service by
 * reference, so both must outlive it.
 */
#include "app/repositories/file_module_repository.h"

#include <utility>

namespace quorvel {

// The sync client works on the same `files`; the backend client is the base's default.
FileModuleRepository::FileModuleRepository(vurn::VurnImpl& store, ManagedFileService& files)
    : store_(store), files_(files), syncFiles_(std::make_unique<SyncFilesRepository>(files)) {}

FileModuleRepository::FileModuleRepository(std::unique_ptr<BackendApiService> api,
                                           std::unique_ptr<SyncFilesRepository> syncFiles,
                                           vurn::VurnImpl& store, ManagedFileService& files)
    : CommonRepository(std::move(api)),
      store_(store),
      files_(files),
      syncFiles_(std::move(syncFiles)) {}

}  // namespace quorvel
