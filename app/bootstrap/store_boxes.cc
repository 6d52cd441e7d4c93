#include "app/bootstrap/store_boxes.h"

#include <exception>

#include "app/common/debug_log.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/document_folder.h"
#include "app/models/document_item.h"
#include "app/models/event_item.h"
#include "app/models/item_link.h"
#include "app/models/item_template.h"
#include "app/models/linked_calendar.h"
#include "app/models/note.h"
#include "app/models/project_item.h"
#include "app/models/scratchpad.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

namespace {

template <typename T>
StoreBox box(const char* name) {
  return StoreBox{name, [name](vurn::VurnImpl& store) { store.openBox<T>(name); }};
}

}  // namespace

const std::vector<StoreBox>& storeBoxes() {
  static const std::vector<StoreBox> boxes = {
      box<Task>("tasks"),
      box<TaskList>("task_lists"),
      box<TaskTag>("task_tags"),
      box<Note>("notes"),
      box<TaskList>("note_lists"),
      box<TaskTag>("note_tags"),
      box<DocumentItem>("media_items"),
      box<TaskTag>("media_tags"),
      box<TaskList>("media_lists"),
      box<DocumentFolder>("media_folders"),
      box<EventItem>("events_items"),
      box<TaskTag>("events_tags"),
      box<LinkedCalendarAccount>("events_calendar_accounts"),
      box<ScratchpadPage>("scratchpad_pages"),
      box<ProjectItem>("projects"),
      box<ItemLink>("item_links"),
      box<ItemTemplate>("item_templates"),
      {"synced_file_cache", [](vurn::VurnImpl& store) { store.openLazyBox("synced_file_cache"); }},
      box<void>("synced_file_cache_meta"),
  };
  return boxes;
}

void initVurn(vurn::VurnImpl& store, const std::string& folder) {
  if (!folder.empty()) store.init(folder);
  registerVurnAdapters(store);
}

std::vector<std::string> openStoreBoxes(vurn::VurnImpl& store) {
  std::vector<std::string> failed;
  for (const StoreBox& entry : storeBoxes()) {
    if (store.isBoxOpen(entry.name)) continue;
    try {
      entry.open(store);
    } catch (const std::exception& e) {
      debugLog(std::string("box ") + entry.name + " not opened at start: " + e.what());
      failed.emplace_back(entry.name);
    }
  }
  return failed;
}

void ensureStoreBoxesOpen(vurn::VurnImpl& store) {
  for (const StoreBox& entry : storeBoxes()) {
    if (!store.isBoxOpen(entry.name)) entry.open(store);
  }
}

}  // namespace quorvel
