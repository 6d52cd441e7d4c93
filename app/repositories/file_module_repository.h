#pragma once

#include <memory>

#include "app/repositories/common_repository.h"
#include "app/repositories/sync_files_repository.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

class ManagedFileService;

// The base of a module store whose records own managed files: the box store, the files root and
// the client that moves the files up and down in the module's exchange.
class FileModuleRepository : public CommonRepository {
 protected:
  FileModuleRepository(vurn::VurnImpl& store, ManagedFileService& files);
  // Tests hand in clients on the fake backend.
  FileModuleRepository(std::unique_ptr<BackendApiService> api,
                       std::unique_ptr<SyncFilesRepository> syncFiles, vurn::VurnImpl& store,
                       ManagedFileService& files);

  vurn::VurnImpl& store_;
  ManagedFileService& files_;
  std::unique_ptr<SyncFilesRepository> syncFiles_;
};

}  // namespace quorvel
