#include "toolkit/process_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace quorvel {

namespace {

constexpr std::uintptr_t kHugePage = 2 << 20;
// What the heap grows by at once, beside the top pad: a start with 20,000 records fills about
// that much.
constexpr std::size_t kStartReserve = 24 << 20;

}  // namespace

void keepFreedHeap() {
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  // Fixing the trim threshold stops glibc from raising the mapping threshold as it would: a list
  // of ten thousand pointers would then be a fresh mapping, faulted in, every time it is made.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Grow the heap now and give its new part back at once: it stays, untouched, as the heap's free
  // top, and can take the advice. Volatile, or the compiler drops the pair.
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* volatile reserve = std::malloc(kStartReserve);
  std::free(reserve);
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = after & ~(kHugePage - 1);
  // Only advice: where the kernel has no large pages, the heap keeps small ones.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace quorvel
