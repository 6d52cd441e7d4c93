#pragma once

// For headers that take the store by reference without its definitions.
namespace quorvel::vurn {
class VurnImpl;
class BoxImpl;
VurnImpl& globalVurn();
}  // namespace quorvel::vurn
