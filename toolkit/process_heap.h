#pragma once

namespace quorvel {

// Memory freed at the top of the heap stays with the process (up to 64 MiB) instead of going back
// at once: reading thousands of records again (a search, a reload) would otherwise fault the same
// pages in on every pass. The part of the heap a start fills asks for 2 MiB pages, so reading the
// shown module's records and building the first page take a fault per 2 MiB instead of per 4 KiB.
// Called once, first thing in the process.
void keepFreedHeap();

}  // namespace quorvel
