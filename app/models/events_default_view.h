#pragma once

namespace quorvel {

// The view the events module opens with. Stored as the index.
enum class EventsDefaultView { day, week, month };

inline constexpr int kEventsDefaultViewCount = 3;

}  // namespace quorvel
