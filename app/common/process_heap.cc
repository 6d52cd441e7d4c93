#include "app/common/process_heap.h"

#include <malloc.h>

namespace quorvel {

void keepFreedHeap() {
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  // Fixing the trim threshold stops glibc from raising the mapping threshold as it would: a list
  // of ten thousand pointers would then be a fresh mapping, faulted in, every time it is made.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace quorvel
