/*
 * Defines the layouts and sort orders a notes view can have, lists the values of each in an array,
 * and declares their conversion to text.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorvel {

// Stored by name in "notes_view_layout".
enum class NoteViewLayout { list, tiles, cards, grid };
// Stored by name in "notes_sort_order".
enum class NoteSortOrder { manual, alphaAsc, alphaDesc, addedAsc, addedDesc };

// Has to name each enumerator once: a layout left out is not among the candidates that
// NotesProvider::init passes to readViewPreference.
inline constexpr std::array kNoteViewLayouts = {NoteViewLayout::list, NoteViewLayout::tiles,
                                                NoteViewLayout::cards, NoteViewLayout::grid};
inline constexpr std::array kNoteSortOrders = {NoteSortOrder::manual, NoteSortOrder::alphaAsc,
                                               NoteSortOrder::alphaDesc, NoteSortOrder::addedAsc,
                                               NoteSortOrder::addedDesc};

std::string_view name(NoteViewLayout layout);
std::string_view name(NoteSortOrder order);
// "NoteViewLayout.cards", "NoteSortOrder.manual".
std::string toString(NoteViewLayout layout);
std::string toString(NoteSortOrder order);

}  // namespace quorvel
