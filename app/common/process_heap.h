#pragma once

namespace quorvel {

// Memory freed at the top of the heap stays with the process (up to 64 MiB) instead of going back
// at once: reading thousands of records again (a search, a reload) would otherwise fault the same
// pages in on every pass. Called once, before the stores open.
void keepFreedHeap();

}  // namespace quorvel
