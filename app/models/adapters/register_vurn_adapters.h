#pragma once

namespace quorvel {

namespace vurn {
class VurnImpl;
}

// Registers the adapters of the 21 record types (type ids 1 to 21) with the store, skipping ids
// that are registered already, so calling it again changes nothing. Call before any box of a
// record type is opened. Without an argument: the process-wide store.
void registerVurnAdapters(vurn::VurnImpl& store);
void registerVurnAdapters();

}  // namespace quorvel
