#pragma once

// Everything coroutine code needs: Task, spawn/launch, whenAll, delay, timers, runOnWorker,
// cancellation and blockOn (tests and tools only).
#include "app/common/async/block_on.h"
#include "app/common/async/cancellation.h"
#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/common/async/when_all.h"
#include "app/common/async/worker.h"
