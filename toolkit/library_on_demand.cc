#include "toolkit/library_on_demand.h"

#include <dlfcn.h>

#include <utility>

namespace quorvel {

LibraryOnDemand::LibraryOnDemand(std::string file) : file_(std::move(file)) {}

LibraryOnDemand::~LibraryOnDemand() {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

void* LibraryOnDemand::handle() {
  std::call_once(loaded_, [this] {
    handle_ = file_.empty() ? nullptr : dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* reason = file_.empty() ? nullptr : dlerror();
    failure_ = reason ? reason : "no library named";
  });
  return handle_;
}

const std::string& LibraryOnDemand::failure() {
  handle();
  return failure_;
}

void LibraryOnDemand::loadInBackground(LibraryOnDemand* next) {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable() || file_.empty()) return;
  thread_ = std::thread([this, next] {
    handle();
    if (next) next->handle();
  });
}

void* LibraryOnDemand::symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace quorvel
