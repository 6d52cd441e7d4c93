// Preloaded into the compiler (scripts/compiler-huge-pages): its memory in 2 MB pages instead of
// 4 kB ones. On the virtual machines CI runs on a page fault costs about 12 us; a file of the run
// build took 25,000 to 65,000 of them to check on its own, a third of its time. With huge pages it
// takes a fifth as many and misses fewer address translations: ./scripts/check-run-build took
// 4:46 instead of 10:47 on two cores. What the compiler does is unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>

extern char* program_invocation_short_name;

static const size_t kHugePage = 2u << 20;

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  static void* (*next)(void*, size_t, int, int, int, off_t);
  if (!next) next = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
  // A precompiled header is mapped privately from its file, where the kernel has no huge pages:
  // refused, gcc maps anonymous memory at the same address and reads the file into it. The file
  // gcc writes one into is opened for writing too, and mapped to find that address.
  if (fd >= 0 && (flags & MAP_PRIVATE) && (protection & PROT_WRITE) && length >= kHugePage &&
      (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY &&
      strncmp(program_invocation_short_name, "cc1", 3) == 0) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* mapped = next(address, length, protection, flags, fd, offset);
  // gcc's collected heap grows in anonymous blocks of 2 MB, which the kernel places on 2 MB
  // boundaries; the machine's setting gives huge pages only where a program asks for them.
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kHugePage)
    madvise(mapped, length, MADV_HUGEPAGE);
  return mapped;
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));
