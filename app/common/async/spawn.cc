#include "app/common/async/spawn.h"

#include "app/common/async/cancellation.h"
#include "app/common/debug_log.h"

namespace quorvel {
namespace {

// Spawned frames that wait forever (say on a timer of a fake service that was dropped) stay linked
// here, so they are owned rather than leaked.
struct LiveSpawn {
  LiveSpawn* previous = nullptr;
  LiveSpawn* next = nullptr;
};

struct LiveList {
  LiveSpawn head;
  size_t count = 0;
};

LiveList& liveList() {
  static LiveList list;
  return list;
}

struct LiveScope {
  LiveSpawn node;
  LiveScope() {
    LiveList& list = liveList();
    node.next = list.head.next;
    node.previous = &list.head;
    if (list.head.next) list.head.next->previous = &node;
    list.head.next = &node;
    ++list.count;
  }
  ~LiveScope() {
    node.previous->next = node.next;
    if (node.next) node.next->previous = node.previous;
    --liveList().count;
  }
  LiveScope(const LiveScope&) = delete;
  LiveScope& operator=(const LiveScope&) = delete;
};

void report(const std::string& context, const char* what) {
  debugLog(context + " failed: " + what);
}

detail::Detached runSpawned(Task<void> task, std::string context) {
  LiveScope live;
  try {
    co_await std::move(task);
  } catch (const OperationCancelled&) {
  } catch (const std::exception& error) {
    report(context, error.what());
  } catch (...) {
    report(context, "unknown error");
  }
}

}  // namespace

void spawn(Task<void> task, std::string context) {
  runSpawned(std::move(task), std::move(context));
}

size_t spawnedTaskCount() { return liveList().count; }

}  // namespace quorvel
