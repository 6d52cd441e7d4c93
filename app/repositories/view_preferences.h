#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "app/services/preferences/preference_store.h"

namespace quorvel {

// Device-local display choices of the module lists, kept outside the synchronised data. Each
// enumerated choice is stored as the member's name; the enumeration provides name(member).
inline constexpr std::string_view kTasksViewLayoutKey = "tasks_view_layout";
inline constexpr std::string_view kTasksSortOrderKey = "tasks_sort_order";
inline constexpr std::string_view kTasksShowCompletedKey = "tasks_show_completed";
inline constexpr std::string_view kNotesViewLayoutKey = "notes_view_layout";
inline constexpr std::string_view kNotesSortOrderKey = "notes_sort_order";
inline constexpr std::string_view kDocumentsViewLayoutKey = "documents_view_layout";
inline constexpr std::string_view kDocumentsSortOrderKey = "documents_sort_order";

template <typename E>
concept NamedChoice = requires(E member) {
  { name(member) } -> std::convertible_to<std::string_view>;
};

// The first of the members whose name equals the stored text exactly; the fallback when nothing
// (or no text) is stored or no member matches.
template <typename Members, typename E>
requires NamedChoice<E> E readViewPreference(std::string_view key, const Members& members,
                                             E fallback,
                                             const PreferenceStore& store = preferenceStore()) {
  auto stored = store.getString(key);
  if (!stored) return fallback;
  for (E member : members) {
    if (name(member) == *stored) return member;
  }
  return fallback;
}

template <NamedChoice E>
void writeViewPreference(std::string_view key, E member,
                         PreferenceStore& store = preferenceStore()) {
  store.setString(key, std::string(name(member)));
}

void clearViewPreference(std::string_view key, PreferenceStore& store = preferenceStore());

// Whether completed tasks are shown; true when nothing is stored.
bool readViewFlag(const PreferenceStore& store = preferenceStore());
void writeViewFlag(bool showCompleted, PreferenceStore& store = preferenceStore());

}  // namespace quorvel
