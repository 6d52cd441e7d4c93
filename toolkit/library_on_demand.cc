#include "toolkit/library_on_demand.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace quorvel {

std::vector<std::string> neededLibraries(const std::string& file) {
  std::vector<std::string> names;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return names;
  auto readAt = [fd](void* into, size_t size, Elf64_Off offset) {
    return ::pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
  };
  Elf64_Ehdr header;
  std::vector<Elf64_Phdr> segments;
  if (readAt(&header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
    segments.resize(header.e_phnum);
    if (!readAt(segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff)) {
      segments.clear();
    }
  }
  // The dynamic section gives the string table by its address once loaded.
  auto offsetOf = [&segments](Elf64_Addr address) -> std::optional<Elf64_Off> {
    for (const Elf64_Phdr& segment : segments) {
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
          address - segment.p_vaddr < segment.p_filesz) {
        return segment.p_offset + (address - segment.p_vaddr);
      }
    }
    return std::nullopt;
  };
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_DYNAMIC) continue;
    std::vector<Elf64_Dyn> entries(segment.p_filesz / sizeof(Elf64_Dyn));
    if (!readAt(entries.data(), entries.size() * sizeof(Elf64_Dyn), segment.p_offset)) break;
    std::vector<Elf64_Xword> needed;
    Elf64_Addr strings = 0;
    Elf64_Xword stringsSize = 0;
    for (const Elf64_Dyn& entry : entries) {
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
      if (entry.d_tag == DT_STRTAB) strings = entry.d_un.d_ptr;
      if (entry.d_tag == DT_STRSZ) stringsSize = entry.d_un.d_val;
    }
    const std::optional<Elf64_Off> at = offsetOf(strings);
    std::string table(stringsSize, '\0');
    if (!at || stringsSize == 0 || !readAt(table.data(), table.size(), *at)) break;
    for (Elf64_Xword name : needed) {
      if (name < table.size()) names.emplace_back(table.c_str() + name);
    }
    break;
  }
  ::close(fd);
  return names;
}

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

void LibraryOnDemand::loadStepwise() {
  // A library names its own needs after itself, so the last named load first. One that is not
  // found by its name alone loads with the library below. The handles stay: so do the libraries.
  // The pause after a load lets a thread that waits for the loader in: it would not get in
  // otherwise, as this thread takes the loader again at once. One the process has already (most
  // of the toolkit's) costs no load, and so no pause.
  const std::vector<std::string> needed = neededLibraries(file_);
  for (auto name = needed.rbegin(); name != needed.rend(); ++name) {
    if (dlopen(name->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) continue;
    static_cast<void>(dlopen(name->c_str(), RTLD_NOW | RTLD_LOCAL));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  handle();
}

void LibraryOnDemand::loadInBackground(LibraryOnDemand* next, const char* prepare) {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable() || file_.empty()) return;
  thread_ = std::thread([this, next, prepare] {
    loadStepwise();
    if (void* library = handle(); library && prepare) {
      if (auto* ready = reinterpret_cast<void (*)()>(symbol(library, prepare))) ready();
    }
    if (next) next->handle();
  });
}

void* LibraryOnDemand::symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace quorvel
