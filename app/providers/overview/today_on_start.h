#pragma once

#include <vector>

#include "app/common/time/date_time.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

class AppSettingsProvider;

// Whether the shell opens Today by itself at this start: the setting is on, the local date of
// `now` is not the day it last did, and there is something to show (a live task with a due date,
// completed ones too, or a live event). When it is, the day is marked shown; when there is
// nothing to show, nothing is marked, so a later start of the same day asks again.
bool takeTodayForNewDay(AppSettingsProvider& settings, const std::vector<TaskPtr>& tasks,
                        const std::vector<StoredEvent>& events, const DateTime& now);

}  // namespace quorvel
