/*
 * Converts modules to and from their backend keys and bar positions. Parsing compares the text
 * with the keys that backendKey gives, so both directions share one set of names.
 */
#include "app/models/app_module.h"

#include "app/common/text/key_text.h"

namespace quorvel {

std::string_view backendKey(AppModule module) {
  switch (module) {
    case AppModule::tasks:
      return "task";
    case AppModule::notes:
      return "note";
    case AppModule::documents:
      return "document";
    case AppModule::events:
      return "event";
    case AppModule::scratchpad:
      return "scratchpad";
  }
  // Reached only by a value outside the enumerators.
  return "task";
}

std::optional<AppModule> appModuleFromBackendKey(std::string_view text) {
  std::string key = normaliseKeyText(text);
  for (AppModule module : kAppModules) {
    // For example "Tasks" becomes "tasks", one character longer than "task" and ending in s, so it
    // matches; "scratchpads" gives none.
    std::string_view singular = backendKey(module);
    // Only the four list modules have a plural key.
    if (key == singular || (module != AppModule::scratchpad && key.size() == singular.size() + 1 &&
                            key.starts_with(singular) && key.back() == 's')) {
      return module;
    }
  }
  return std::nullopt;
}

std::optional<AppModule> appModuleFromIndex(long long index) {
  // Checked before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= static_cast<long long>(kAppModules.size())) return std::nullopt;
  return kAppModules[static_cast<size_t>(index)];
}

std::string AppItemRef::toString() const {
  std::string text(backendKey(module));
  text.push_back(':');
  text.append(id);
  return text;
}

}  // namespace quorvel
