/*
 * Removes a stored display choice and reads or writes the completed-tasks flag, which counts as
 * true until one is stored.
 */
#include "app/repositories/view_preferences.h"

namespace quorvel {

void clearViewPreference(std::string_view key, PreferenceStore& store) { store.remove(key); }

bool readViewFlag(const PreferenceStore& store) {
  return store.getBool(kTasksShowCompletedKey).value_or(true);
}

void writeViewFlag(bool showCompleted, PreferenceStore& store) {
  store.setBool(kTasksShowCompletedKey, showCompleted);
}

}  // namespace quorvel
