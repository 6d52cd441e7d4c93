/*
 * Fills a store with the adapters that the record boxes need. One list passes each adapter class
 * to a helper, which builds the adapter, asks the store whether its type id is taken and hands it
 * over if not. The list does not follow the ids: ItemLinkAdapter (20) goes in before the
 * scratchpad adapters (11 to 15). The overload without an argument runs the same list on the
 * global store.
 */
#include "app/models/adapters/register_vurn_adapters.h"

#include "app/models/adapters/document_adapters.h"
#include "app/models/adapters/event_item_adapter.h"
#include "app/models/adapters/linked_calendar_adapters.h"
#include "app/models/adapters/list_tag_adapters.h"
#include "app/models/adapters/note_adapter.h"
#include "app/models/adapters/scratchpad_adapters.h"
#include "app/models/adapters/shared_item_adapters.h"
#include "app/models/adapters/task_adapters.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

namespace {

template <typename Adapter>
void registerVurnAdapter(vurn::VurnImpl& store) {
  // The id is read from a built instance, so an adapter is made even when its id is taken. It is
  // then dropped on return, and the one registered first stays.
  auto adapter = std::make_shared<Adapter>();
  if (!store.isAdapterRegistered(adapter->typeId())) store.registerAdapter(std::move(adapter));
}

}  // namespace

void registerVurnAdapters(vurn::VurnImpl& store) {
  registerVurnAdapter<TaskImportanceAdapter>(store);
  registerVurnAdapter<TaskRepeatIntervalAdapter>(store);
  registerVurnAdapter<TaskSubtaskAdapter>(store);
  registerVurnAdapter<TaskAttachmentAdapter>(store);
  registerVurnAdapter<TaskAdapter>(store);
  registerVurnAdapter<TaskListAdapter>(store);
  registerVurnAdapter<TaskTagAdapter>(store);
  registerVurnAdapter<NoteAdapter>(store);
  registerVurnAdapter<DocumentItemAdapter>(store);
  registerVurnAdapter<DocumentFolderAdapter>(store);
  registerVurnAdapter<ItemLinkAdapter>(store);
  registerVurnAdapter<ItemTemplateAdapter>(store);
  registerVurnAdapter<EventItemAdapter>(store);
  registerVurnAdapter<LinkedCalendarAdapter>(store);
  registerVurnAdapter<LinkedCalendarAccountAdapter>(store);
  registerVurnAdapter<ProjectItemAdapter>(store);
  registerVurnAdapter<ScratchpadBlockTypeAdapter>(store);
  registerVurnAdapter<ScratchpadPointAdapter>(store);
  registerVurnAdapter<ScratchpadStrokeAdapter>(store);
  registerVurnAdapter<ScratchpadBlockAdapter>(store);
  registerVurnAdapter<ScratchpadPageAdapter>(store);
}

void registerVurnAdapters() { registerVurnAdapters(vurn::globalVurn()); }

}  // namespace quorvel
