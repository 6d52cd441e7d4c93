#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// A module that exchanges its data through the sync envelope: its name (also the key of its sync
// state) and its path on the backend.
struct SyncEndpoint {
  std::string_view name;
  std::string_view path;
};

inline constexpr SyncEndpoint kProfileSyncEndpoint{"profile", "api/sync/profile"};
inline constexpr SyncEndpoint kTasksSyncEndpoint{"tasks", "api/sync/tasks"};
inline constexpr SyncEndpoint kNotesSyncEndpoint{"notes", "api/sync/notes"};
inline constexpr SyncEndpoint kDocumentsSyncEndpoint{"documents", "api/sync/documents"};
inline constexpr SyncEndpoint kEventsSyncEndpoint{"events", "api/sync/events"};
inline constexpr SyncEndpoint kScratchpadSyncEndpoint{"scratchpad", "api/sync/scratchpad"};
inline constexpr SyncEndpoint kCalendarLinksSyncEndpoint{"calendar_links",
                                                         "api/sync/calendar-links"};

// In the order of a sync pass: the profile first, then the others.
inline constexpr std::array<SyncEndpoint, 7> kSyncEndpoints{
    kProfileSyncEndpoint,      kTasksSyncEndpoint,  kNotesSyncEndpoint,
    kDocumentsSyncEndpoint,    kEventsSyncEndpoint, kScratchpadSyncEndpoint,
    kCalendarLinksSyncEndpoint};

}  // namespace quorvel
