#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The five modules, in the order of the module bar, the shortcuts and "last_selected_module".
enum class AppModule { tasks, notes, documents, events, scratchpad };

inline constexpr std::array<AppModule, 5> kAppModules{AppModule::tasks, AppModule::notes,
                                                      AppModule::documents, AppModule::events,
                                                      AppModule::scratchpad};

// The key by which the backend and the item links name the module: "task", "note", "document",
// "event", "scratchpad".
std::string_view backendKey(AppModule module);

// Trimmed and lower-cased; the singular keys and the plurals "tasks", "notes", "documents",
// "events" are accepted; anything else gives none.
std::optional<AppModule> appModuleFromBackendKey(std::string_view text);

// The module at a module-bar position, none outside 0 to 4.
std::optional<AppModule> appModuleFromIndex(long long index);
inline int appModuleIndex(AppModule module) { return static_cast<int>(module); }

// An item of a module. The id is non-empty and trimmed (see NavigationProvider::openItem).
struct AppItemRef {
  AppModule module;
  std::string id;

  // "<backend key>:<id>"
  std::string toString() const;
  friend bool operator==(const AppItemRef&, const AppItemRef&) = default;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::AppItemRef> {
  size_t operator()(const quorvel::AppItemRef& ref) const noexcept {
    size_t h = std::hash<std::string>{}(ref.id);
    return h ^ (static_cast<size_t>(ref.module) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
