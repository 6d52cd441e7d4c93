/*
 * Lists the layouts and sort orders of documents in a fixed sequence and turns each of them into
 * the text it is stored under.
 */
#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// Stored by name in "documents_view_layout".
enum class DocumentsViewLayout { files, list, tiles, cards, grid };
// Stored by name in "documents_sort_order".
enum class DocumentsSortOrder { manual, addedDesc, addedAsc, alphaAsc, alphaDesc };

inline constexpr std::array kDocumentsViewLayouts = {
    DocumentsViewLayout::files, DocumentsViewLayout::list, DocumentsViewLayout::tiles,
    DocumentsViewLayout::cards, DocumentsViewLayout::grid};
inline constexpr std::array kDocumentsSortOrders = {
    DocumentsSortOrder::manual, DocumentsSortOrder::addedDesc, DocumentsSortOrder::addedAsc,
    DocumentsSortOrder::alphaAsc, DocumentsSortOrder::alphaDesc};

// The enumerator's numeric value is the index into kNames, so both must keep the same order: tiles
// has the value 2 and yields "tiles". A new enumerator needs its name at the same position.
inline std::string_view name(DocumentsViewLayout layout) {
  constexpr std::array<std::string_view, 5> kNames = {"files", "list", "tiles", "cards", "grid"};
  return kNames[static_cast<size_t>(layout)];
}

inline std::string_view name(DocumentsSortOrder order) {
  constexpr std::array<std::string_view, 5> kNames = {"manual", "addedDesc", "addedAsc",
                                                      "alphaAsc", "alphaDesc"};
  return kNames[static_cast<size_t>(order)];
}

}  // namespace quorvel
