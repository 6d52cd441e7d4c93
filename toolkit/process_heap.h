#pragma once

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

// Header only: the store's readers, which link no toolkit library, use it too.
namespace quorvel {

namespace process_heap {

constexpr std::uintptr_t kHugePage = 2 << 20;
// What the heap grows by at once, beside the top pad: a start with 20,000 records fills about
// that much.
constexpr std::size_t kStartReserve = 24 << 20;

// Only advice: where the kernel has no large pages, the heap keeps small ones.
inline void adviseLargePages(std::uintptr_t from, std::uintptr_t to) {
  from = (from + kHugePage - 1) & ~(kHugePage - 1);
  to &= ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace process_heap

// Memory freed at the top of the heap stays with the process (up to 64 MiB) instead of going back
// at once: reading thousands of records again (a search, a reload) would otherwise fault the same
// pages in on every pass. The part of the heap a start fills asks for 2 MiB pages, so reading the
// shown module's records and building the first page take a fault per 2 MiB instead of per 4 KiB.
// Called once, first thing in the process.
inline void keepFreedHeap() {
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  // Fixing the trim threshold stops glibc from raising the mapping threshold as it would: a list
  // of ten thousand pointers would then be a fresh mapping, faulted in, every time it is made.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Grow the heap now and give its new part back at once: it stays, untouched, as the heap's free
  // top, and can take the advice. Volatile, or the compiler drops the pair.
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* volatile reserve = std::malloc(process_heap::kStartReserve);
  std::free(reserve);
  process_heap::adviseLargePages(before, reinterpret_cast<std::uintptr_t>(sbrk(0)));
}

// The same for the calling thread's heap, which glibc keeps apart from the main one and grows a
// few pages at a time: a worker about to read thousands of records calls it first. The freed block
// stays as the heap's top, already writable, so the advice covers what the reads fill.
inline void growThreadHeap() {
  void* volatile reserve = std::malloc(process_heap::kStartReserve);
  if (reserve == nullptr) return;
  // Advised while still held: a block of its own mapping (where nothing keeps the heap) is gone
  // once freed, and its range may already be another's.
  const auto from = reinterpret_cast<std::uintptr_t>(reserve);
  process_heap::adviseLargePages(from, from + process_heap::kStartReserve);
  std::free(reserve);
}

}  // namespace quorvel
