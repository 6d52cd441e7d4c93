/*
 * Turns the note layout and sort order values into short names and into type-qualified text built
 * from those names.
 */
#include "app/providers/notes/note_view_options.h"

namespace quorvel {

std::string_view name(NoteViewLayout layout) {
  // Indexed by the enumerator's value, so the order must match the enum: cards is 2 and gives
  // "cards".
  constexpr std::array<std::string_view, 4> kNames = {"list", "tiles", "cards", "grid"};
  return kNames[static_cast<size_t>(layout)];
}

std::string_view name(NoteSortOrder order) {
  constexpr std::array<std::string_view, 5> kNames = {"manual", "alphaAsc", "alphaDesc", "addedAsc",
                                                      "addedDesc"};
  return kNames[static_cast<size_t>(order)];
}

std::string toString(NoteViewLayout layout) {
  return "NoteViewLayout." + std::string(name(layout));
}

std::string toString(NoteSortOrder order) { return "NoteSortOrder." + std::string(name(order)); }

}  // namespace quorvel
