#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// A module that exchanges its data through the sync envelope: its name (also the key of its sync
// state) and its path on the backend.
struct SyncModule {
  std::string_view name;
  std::string_view path;
};

inline constexpr SyncModule kProfileSyncModule{"profile", "api/sync/profile"};
inline constexpr SyncModule kTasksSyncModule{"tasks", "api/sync/tasks"};
inline constexpr SyncModule kNotesSyncModule{"notes", "api/sync/notes"};
inline constexpr SyncModule kDocumentsSyncModule{"documents", "api/sync/documents"};
inline constexpr SyncModule kEventsSyncModule{"events", "api/sync/events"};
inline constexpr SyncModule kScratchpadSyncModule{"scratchpad", "api/sync/scratchpad"};
inline constexpr SyncModule kCalendarLinksSyncModule{"calendar_links", "api/sync/calendar-links"};

// In the order of a sync pass: the profile first, then the others.
inline constexpr std::array<SyncModule, 7> kSyncModules{
    kProfileSyncModule, kTasksSyncModule,      kNotesSyncModule,        kDocumentsSyncModule,
    kEventsSyncModule,  kScratchpadSyncModule, kCalendarLinksSyncModule};

}  // namespace quorvel
